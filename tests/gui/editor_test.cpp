// The Text_model editor: colouring rules, Latin-1 files with LF line ends, the model mark and the
// caret pane.
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

#include "shell/highlighter.h"
#include "shell_fixture.h"

// Registers the span vector as a metatype, so it can be used as a QTest data column.
Q_DECLARE_METATYPE(std::vector<kiv::shell::ColourSpan>)

namespace kiv::shell {

namespace {

// These helpers build expected spans of one format each, given a start and a length in characters.
ColourSpan keyword(int start, int length) {
    return {start, length, TokenFormat::Keyword};
}
ColourSpan directive(int start, int length) {
    return {start, length, TokenFormat::Directive};
}
ColourSpan comment(int start, int length) {
    return {start, length, TokenFormat::Comment};
}

// The four-iterator std::equal also requires both vectors to have the same length, so an extra or
// missing span fails the check.
bool same(const std::vector<ColourSpan>& a, const std::vector<ColourSpan>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ColourSpan& x, const ColourSpan& y) {
                          return x.start == y.start && x.length == y.length && x.format == y.format;
                      });
}

} // namespace

class EditorTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void lines_are_coloured_by_the_rules_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::vector<ColourSpan>>("spans");
        // In "x INT y par: 0;" INT starts at 2 with length 3, and "par" starts at 8 with length 3,
        // so the colon is not coloured.
        QTest::newRow("keyword") << "x INT y par: 0;" << std::vector{keyword(2, 3), keyword(8, 3)};
        QTest::newRow("any case") << "x int(y)" << std::vector{keyword(2, 3)};
        QTest::newRow("fng2") << "f FNG2 a,b;" << std::vector{keyword(2, 4)};
        QTest::newRow("comment line") << "% INT here" << std::vector{comment(0, 10)};
        QTest::newRow("comment after")
            << "g GAIN x % INT" << std::vector{keyword(2, 4), comment(9, 5)};
        // A directive span starts after the '#' and covers only the word, which is 7 characters
        // for include.
        QTest::newRow("include") << "#include \"a.inc\"" << std::vector{directive(1, 7)};
        QTest::newRow("define") << "#define lag{x}" << std::vector{directive(1, 6)};
        // Keywords match only as whole words, so "integral" is not coloured as INT, while lower
        // case "int" is.
        QTest::newRow("a name is no keyword") << "integral GAIN x" << std::vector{keyword(9, 4)};
        QTest::newRow("underscore types are the compiler's") << "_abp" << std::vector<ColourSpan>{};
    }
    void lines_are_coloured_by_the_rules() {
        QFETCH(QString, line);
        QFETCH(std::vector<ColourSpan>, spans);
        QVERIFY(same(colour_line(line.toStdString()), spans));
    }

    void a_file_round_trips_as_latin1_bytes_with_lf_line_ends() {
        TempEnvironment temp;
        const QString path = temp.path(QStringLiteral("model.kim"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is written as raw bytes: an é as the single Latin-1 byte 0xE9, and CRLF line
        // ends.
        file.write("% caf\xe9\r\nx INT 1 par: 0;\r\n");
        file.close();
        TextView view;
        QString problem;
        QVERIFY(view.load(path, problem));
        // Loading decodes the Latin-1 byte to the Unicode é and turns CRLF into LF. model_text
        // gives the Latin-1 bytes back, and save writes them with LF only.
        QCOMPARE(view.toPlainText(), QStringLiteral("% caf\u00e9\nx INT 1 par: 0;\n"));
        QCOMPARE(view.model_text(), std::string("% caf\xe9\nx INT 1 par: 0;\n"));
        QCOMPARE(view.title(), QStringLiteral("model.kim"));
        QVERIFY(!view.document()->isModified());
        QVERIFY(view.save(path, problem));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("% caf\xe9\nx INT 1 par: 0;\n"));
    }

    void an_unreadable_file_says_why() {
        TextView view;
        QString problem;
        // The temporary folder is a directory, so loading it fails with a reason.
        QVERIFY(!view.load(QDir::tempPath(), problem));
        QVERIFY(!problem.isEmpty());
    }

    void colouring_changes_neither_the_modified_mark_nor_the_model_mark() {
        TextView view;
        view.setPlainText(QStringLiteral("x INT 1 par: 0;"));
        view.document()->setModified(false);
        view.set_model_current(true);
        // Toggling the colouring and processing events must leave both the modified mark and the
        // model mark alone.
        view.set_coloring(false);
        view.set_coloring(true);
        QCoreApplication::processEvents();
        QVERIFY(!view.document()->isModified());
        QVERIFY(view.model_current());
        {
            // Text inserted while the scope is alive keeps the model mark; the plain insert after
            // it clears the mark and sets modified.
            ModelCurrentScope written_back(view);
            view.textCursor().insertText(QStringLiteral("% written back\n"));
        }
        QVERIFY(view.model_current());
        view.textCursor().insertText(QStringLiteral("y"));
        QVERIFY(!view.model_current());
        QVERIFY(view.document()->isModified());
    }

    void the_caret_pane_follows_the_caret() {
        Shell shell;
        TextView* view = shell.document(QStringLiteral("a GAIN b;\nbb INT a par: 0;"));
        QTextCursor cursor = view->textCursor();
        // The first line "a GAIN b;" is 9 characters plus its newline, so position 14 is offset 4
        // in the second line, shown 1-based as Row 2, Col 5.
        cursor.setPosition(14);
        view->setTextCursor(cursor);
        QStringList panes;
        for (QLabel* pane : shell.window.statusBar()->findChildren<QLabel*>())
            panes << pane->text();
        QVERIFY(panes.contains(QStringLiteral("Row: 2, Col: 5")));
        // Each key indicator pane must also be present in the status bar.
        for (const char* key : {"EXT", "CAP", "NUM", "SCRL", "OVR", "REC"})
            QVERIFY(panes.contains(QLatin1String(key)));
    }

    void a_coloured_model_in_the_main_window() {
        TempEnvironment temp;
        Shell shell;
        // Compiles the example model and expects no prompts, more than five top-level structure
        // items and more than five templates under the first template group.
        QVERIFY(shell.window.open_document(QStringLiteral(KIV_EXAMPLES "/pi_control.kim")));
        shell.trigger("run_compile");
        QCOMPARE(shell.prompter.texts(), QStringList());
        QVERIFY(shell.window.structure_tree()->topLevelItemCount() > 5);
        QVERIFY(shell.window.template_tree()->topLevelItem(0)->childCount() > 5);
        screenshot(shell.window, QStringLiteral("main_window"));
    }
};

} // namespace kiv::shell

QTEST_MAIN(kiv::shell::EditorTest)
#include "editor_test.moc"
