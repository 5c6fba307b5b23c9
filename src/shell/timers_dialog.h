// The "Timer Definitions" dialog: the base timer step and the ratio of every timer.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "run_data/timers.h"
#include "shell/prompter.h"

namespace kiv::shell {

class TimersDialog : public QDialog {
    Q_OBJECT
  public:
    TimersDialog(TimerTable& timers, Prompter& prompter, QWidget* parent = nullptr);

    // Stores the base step and every ratio, or shows the first refusal and stays open.
    void accept() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void fill_list();
    void select_timer(int timer_nr);
    bool take_ratio();
    bool take_base_step();

    TimerTable& timers_;
    TimerTable edited_;
    Prompter& prompter_;
    int selected_ = 1;
    QTreeWidget* list_ = nullptr;
    QLineEdit* base_step_ = nullptr;
    QLabel* ratio_label_ = nullptr;
    QLineEdit* ratio_ = nullptr;
};

// One list line: "Timer %d\t%-4d\t%f" (number, ratio, actual time).
QString timer_line(const TimerTable& timers, int timer_nr);

} // namespace kiv::shell
