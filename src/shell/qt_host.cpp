// Message boxes, Message Window text and the SPACE BAR for the core.
#include "shell/qt_host.h"

#include <QApplication>
#include <QKeyEvent>

namespace kiv::shell {

QtHost::QtHost(Prompter& prompter) : prompter_(prompter) {}

void QtHost::message_box(std::string_view text, MessageIcon icon) {
    prompter_.message(from_latin1(text), icon_of(icon));
}

void QtHost::message_window(std::string_view text) {
    Q_EMIT message_text(text);
}

void QtHost::compile_status(const CompileStatus& status) {
    Q_EMIT compile_progress(
        QStringLiteral("Compilation Status: %1   Blocks Compiled: %2   Blocks Expanded: %3   "
                       "Errors: %4   ALB/ALS Blocks Inserted: %5   Compilation Result: %6")
            .arg(from_latin1(compile_phase_text(status.phase)))
            .arg(status.blocks_compiled)
            .arg(status.blocks_expanded)
            .arg(status.errors)
            .arg(status.alb_als_inserted)
            .arg(from_latin1(compile_result_text(status.result))));
}

void QtHost::begin_busy() {
    // A second begin_busy does nothing, so a single end_busy ends busy mode. The latch is cleared
    // so that a press left over from an earlier busy period is not counted.
    if (busy_) return;
    busy_ = true;
    space_pressed_ = false;
    // The clock starts here, so the first poll waits a full interval before it hands events to the
    // window system.
    since_events_.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

void QtHost::end_busy() {
    if (!busy_) return;
    busy_ = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool QtHost::space_bar_pressed() {
    // Events are processed only after at least kEventInterval ms, so a tight polling loop costs
    // just a clock read. processEvents is where the filter can latch a press. Reading clears the
    // latch, so each press answers true once.
    if (busy_ && since_events_.elapsed() >= kEventInterval) {
        QCoreApplication::processEvents();
        since_events_.restart();
    }
    const bool pressed = space_pressed_;
    space_pressed_ = false;
    return pressed;
}

bool QtHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Every key press is swallowed; only a fresh SPACE press latches, so holding the bar down
        // counts once.
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) space_pressed_ = true;
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Close:
    case QEvent::Drop:
        return true;
    // Paint, timer and other unlisted events pass through, which is what keeps the windows
    // repainting during a run.
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace kiv::shell
