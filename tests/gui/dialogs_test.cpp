// The Data dialogs: number fields checked by the core's setters with their range texts, Enter
// that stores without closing, and OK that marks the model document.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "shell_fixture.h"

namespace kiv::shell {

namespace {

// Finds a line edit by its object name and sets its text. Because QVERIFY2 returns only from this
// helper, the caller keeps running after a missing field.
void type_into(QDialog& dialog, const char* field, const QString& text) {
    auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(field));
    QVERIFY2(edit, field);
    edit->setText(text);
}

// Returns the three column texts of one row of the timer list. It assumes both the list and the
// row exist.
QStringList timer_row(QDialog& dialog, int row) {
    QTreeWidgetItem* item =
        dialog.findChild<QTreeWidget*>(QStringLiteral("timer_list"))->topLevelItem(row);
    return {item->text(0), item->text(1), item->text(2)};
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Field names are the object names of the dialog's line edits. An empty refusal means the
    // value must be accepted.
    void integration_fields_are_checked_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: taken
        // Every refused value gets the same range text, whether it is negative, not a number or
        // above 1e30.
        const QString range = QStringLiteral("Please enter a number between 0 and 1e+30.");
        QTest::newRow("negative interval") << "interval"
                                           << "-1" << range;
        QTest::newRow("no number") << "final_time"
                                   << "abc" << range;
        QTest::newRow("beyond the range") << "tmax"
                                          << "2e30" << range;
        QTest::newRow("taken") << "final_time"
                               << "12.5" << QString();
    }
    void integration_fields_are_checked() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        Shell shell;
        TextView* view = shell.document(QStringLiteral("x INT 1 par: 0;"));
        QVERIFY(shell.window.compile(*view));
        // The document is cleared of its modified mark after compiling, so the test can see
        // whether OK marks it again.
        view->document()->setModified(false);
        bool stayed_open = false;
        // The callback runs on the modal dialog once it is shown. It types the value, picks method
        // 4 and presses OK; if the dialog is still visible afterwards, the value was refused, and
        // reject closes it so the test can go on.
        on_modal([&](QDialog& dialog) {
            type_into(dialog, field.toLatin1().constData(), text);
            dialog.findChild<QComboBox*>(QStringLiteral("method"))->setCurrentIndex(4);
            dialog.accept();
            stayed_open = dialog.isVisible();
            if (stayed_open) dialog.reject();
        });
        shell.trigger("data_integration_parameters");
        // A default Options shows that a refused dialog stores nothing, not even the method chosen
        // in the combo box.
        const Options defaults;
        if (refusal.isEmpty()) {
            QCOMPARE(shell.prompter.texts(), QStringList());
            QCOMPARE(shell.workspace.options.final_time, 12.5f);
            // Index 4 of the method combo box is expected to store RungeKutta4.
            QCOMPARE(shell.workspace.options.integration_method, IntegrationMethod::RungeKutta4);
            QVERIFY(view->document()->isModified());
        } else {
            QVERIFY(stayed_open);
            QCOMPARE(shell.prompter.texts(), QStringList{refusal});
            QCOMPARE(shell.prompter.prompts[0].icon, Icon::Warning);
            QCOMPARE(shell.workspace.options.integration_method, defaults.integration_method);
            QVERIFY(!view->document()->isModified());
        }
    }

    void timer_ratios_are_stored_on_enter_and_kept_on_ok() {
        Shell shell;
        // Three timers are created so that row 1 exists to be selected.
        resize_timers(shell.workspace.run.timers, 3);
        on_modal([&](QDialog& dialog) {
            // The step column is the ratio times the base step: ratio 1 with the default 0.1 shows
            // 0.100000, and later ratio 3 with 0.1 shows 0.300000, then 1.500000 once the base
            // step is 0.5.
            QCOMPARE(timer_row(dialog, 0), (QStringList{"Timer 1", "1   ", "0.100000"}));
            auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("timer_list"));
            list->setCurrentItem(list->topLevelItem(1));
            auto* ratio = dialog.findChild<QLineEdit*>(QStringLiteral("ratio"));
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ratio_label"))->text(),
                     QStringLiteral("Timer 2:"));
            // A negative ratio is refused with a prompt, and the dialog stays open.
            ratio->setText(QStringLiteral("-1"));
            QTest::keyClick(ratio, Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            ratio->setText(QStringLiteral("3"));
            QTest::keyClick(ratio, Qt::Key_Return);
            QVERIFY(dialog.isVisible()); // Enter stores, it does not close
            QCOMPARE(timer_row(dialog, 1), (QStringList{"Timer 2", "3   ", "0.300000"}));
            type_into(dialog, "base_step", QStringLiteral("0.5"));
            QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("base_step")),
                            Qt::Key_Return);
            QCOMPARE(timer_row(dialog, 1), (QStringList{"Timer 2", "3   ", "1.500000"}));
            screenshot(dialog, QStringLiteral("timer_definitions"));
            dialog.accept();
        });
        shell.trigger("data_timers");
        // The only prompt is the one for the refused -1; the accepted ratio and base step are
        // stored on OK.
        QCOMPARE(shell.prompter.texts(),
                 QStringList{"Please enter an integer between 0 and 1000000."});
        QCOMPARE(shell.workspace.run.timers.base_step, 0.5f);
        QCOMPARE(shell.workspace.run.timers.slots[1].ratio, 3);
    }

    void cancel_drops_the_timer_edits() {
        Shell shell;
        // Enter stores 7 inside the dialog, but rejecting drops it, so slot 0 keeps its ratio of
        // 1.
        on_modal([&](QDialog& dialog) {
            type_into(dialog, "ratio", QStringLiteral("7"));
            QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("ratio")), Qt::Key_Return);
            dialog.reject();
        });
        shell.trigger("data_timers");
        QCOMPARE(shell.workspace.run.timers.slots[0].ratio, 1);
    }

    // Only captures a screenshot of the dialog as it first shows, then closes it.
    void the_integration_dialog_as_it_shows() {
        Shell shell;
        on_modal([](QDialog& dialog) {
            screenshot(dialog, QStringLiteral("integration_parameters"));
            dialog.reject();
        });
        shell.trigger("data_integration_parameters");
    }
};

} // namespace kiv::shell

QTEST_MAIN(kiv::shell::DialogsTest)
#include "dialogs_test.moc"
