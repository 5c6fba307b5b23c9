// The prompter seam and the host: real message boxes, filters, and the SPACE BAR during a run.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "shell_fixture.h"

namespace kiv::shell {

class PrompterTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Each data row gives a dialog pattern of pipe-separated description and glob pairs and the
    // filter expected from it. Only the descriptions are kept, joined by ";;", whether or not the
    // pattern ends in "||". For example, "A (*.rf)|*.rf|B (*.*)|*.*||" becomes "A (*.rf);;B
    // (*.*)".
    void filters_take_the_dialog_form_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("filter");
        QTest::newRow("two") << "KIV RF files (*.rf)|*.rf|All Files (*.*)|*.*||"
                             << "KIV RF files (*.rf);;All Files (*.*)";
        QTest::newRow("one, unended") << "KIV Table files (*.asc)|*.asc"
                                      << "KIV Table files (*.asc)";
    }
    void filters_take_the_dialog_form() {
        QFETCH(QString, pattern);
        QFETCH(QString, filter);
        QCOMPARE(dialog_filter(pattern.toStdString()), filter);
    }

    void a_real_message_box_shows_the_text_icon_and_buttons() {
        QtPrompter prompter;
        // The checks run from a zero-delay timer because message() below blocks in the box's modal
        // event loop. The timer fires inside that loop, inspects the active modal widget, and
        // clicks No so that message() can return.
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("KIV"));
            QCOMPARE(box->text(), QStringLiteral("The model is out of date. Compile?"));
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box->button(QMessageBox::No)->click();
        });
        // The No button clicked by the timer must come back as Answer::No, so the Qt button maps
        // back to the prompter's answer type.
        QCOMPARE(prompter.message(QStringLiteral("The model is out of date. Compile?"),
                                  Icon::Question, Buttons::YesNo),
                 Answer::No);
    }

    void the_core_boxes_reach_the_prompter() {
        TestPrompter prompter;
        QtHost host(prompter);
        // The call goes through the Host base reference, so the core's message_box reaches
        // QtHost's override. That override hands the text and icon to the recording prompter
        // instead of opening a real box.
        Host& core = host;
        core.message_box("Error removing USR blocks from memory", MessageIcon::Error);
        QCOMPARE(prompter.prompts.size(), size_t(1));
        QCOMPARE(prompter.prompts[0].text, QStringLiteral("Error removing USR blocks from memory"));
        QCOMPARE(prompter.prompts[0].icon, Icon::Error);
    }

    void while_busy_the_space_bar_is_latched_and_consumed_and_input_held_off() {
        TestPrompter prompter;
        QtHost host(prompter);
        QPlainTextEdit editor;
        editor.show();
        editor.setFocus();
        {
            // BusyScope sets the wait cursor when it is built and removes it when it is destroyed,
            // as the cursor checks on either side of this block show.
            BusyScope busy(host);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            // While busy, an ordinary key is swallowed: the 'A' neither sets the latch nor reaches
            // the editor, which is still empty after the scope ends.
            QTest::keyClick(&editor, Qt::Key_A);
            QVERIFY(!host.space_bar_pressed());
            QTest::keyClick(&editor, Qt::Key_Space);
            // space_bar_pressed() both reports the latched press and clears it, which is why the
            // very next call returns false.
            QVERIFY(host.space_bar_pressed());
            QVERIFY(!host.space_bar_pressed()); // one press stops one run
        }
        QCOMPARE(editor.toPlainText(), QString());
        QVERIFY(!QApplication::overrideCursor());
        // Once the scope has ended, key events reach the editor again, so this space is typed.
        QTest::keyClick(&editor, Qt::Key_Space);
        QCOMPARE(editor.toPlainText(), QStringLiteral(" "));
    }

    void while_busy_queued_events_are_handed_out_between_polls() {
        TestPrompter prompter;
        QtHost host(prompter);
        QPlainTextEdit editor;
        BusyScope busy(host);
        QCoreApplication::postEvent(
            &editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        QVERIFY(!host.space_bar_pressed()); // too soon after the start: no events yet
        // Sleeping 10 ms past kEventInterval lets the next poll hand out the posted key event,
        // which then latches the space bar.
        QTest::qSleep(QtHost::kEventInterval + 10);
        QVERIFY(host.space_bar_pressed());
    }
};

} // namespace kiv::shell

// QTEST_MAIN creates the QApplication that the widgets and message boxes need, then runs every
// private slot as a test.
QTEST_MAIN(kiv::shell::PrompterTest)
#include "prompter_test.moc"
