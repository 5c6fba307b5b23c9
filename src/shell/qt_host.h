// The desktop's side of the core's platform interface: message boxes through the prompter, the
// Message Window, and the SPACE BAR read while a run or an optimisation keeps the window busy.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "host/host.h"
#include "shell/prompter.h"

namespace kiv::shell {

class QtHost : public QObject, public Host {
    Q_OBJECT
  public:
    explicit QtHost(Prompter& prompter);

    void message_box(std::string_view text, MessageIcon icon) override;
    void message_window(std::string_view text) override;
    void compile_status(const CompileStatus& status) override;
    bool space_bar_pressed() override;

    // While busy, every input event is held off but a press of the SPACE BAR, which is consumed
    // and latched until the next poll; the windows still repaint, every ~50 ms at most.
    void begin_busy();
    void end_busy();
    bool busy() const { return busy_; }

    // Events are handed to the window system at most this often during a run.
    static constexpr int kEventInterval = 50; // milliseconds

  Q_SIGNALS:
    void message_text(std::string_view text);
    void compile_progress(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Prompter& prompter_;
    bool busy_ = false;
    bool space_pressed_ = false;
    QElapsedTimer since_events_;
};

// Holds the host busy for a scope.
class BusyScope {
  public:
    explicit BusyScope(QtHost& host) : host_(host) { host_.begin_busy(); }
    ~BusyScope() { host_.end_busy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    QtHost& host_;
};

} // namespace kiv::shell
