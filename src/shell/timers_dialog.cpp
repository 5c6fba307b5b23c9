// The Timer Definitions dialog. Enter in a field stores or refreshes, it never closes the dialog.
#include "shell/timers_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "model/message_list.h"
#include "shell/number_field.h"

namespace kiv::shell {

// Timer numbers count from 1 and slots count from 0, so timer 3 reads slots[2]. The tabs split the
// line into the list's three columns.
QString timer_line(const TimerTable& timers, int timer_nr) {
    return from_latin1(format_message("Timer %d\t%-4d\t%f", timer_nr,
                                      timers.slots[size_t(timer_nr - 1)].ratio,
                                      double(timer_period(timers, timer_nr))));
}

// All editing works on the copy edited_; the caller's table is written only by accept, so Cancel
// leaves it as it was.
TimersDialog::TimersDialog(TimerTable& timers, Prompter& prompter, QWidget* parent)
    : QDialog(parent), timers_(timers), edited_(timers), prompter_(prompter) {
    setWindowTitle(QStringLiteral("Timer Definitions"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    base_step_ = new QLineEdit(float_text(timers.base_step));
    base_step_->setObjectName(QStringLiteral("base_step"));
    form->addRow(QStringLiteral("Base timer step size:"), base_step_);
    layout->addLayout(form);

    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("timer_list"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels(QStringLiteral("Timer nr\tRatio\tActual").split(QLatin1Char('\t')));
    layout->addWidget(list_);

    auto* ratio_form = new QFormLayout;
    ratio_label_ = new QLabel;
    ratio_label_->setObjectName(QStringLiteral("ratio_label"));
    ratio_ = new QLineEdit;
    ratio_->setObjectName(QStringLiteral("ratio"));
    ratio_form->addRow(ratio_label_, ratio_);
    layout->addLayout(ratio_form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Choosing a row loads that timer's stored ratio into the field and replaces any text there
    // that was not stored.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) select_timer(list_->indexOfTopLevelItem(item) + 1);
    });
    // Enter passes the field to the validating setter, and the list is redrawn only when the value
    // was taken.
    connect(ratio_, &QLineEdit::returnPressed, this, [this] {
        if (take_ratio()) fill_list();
    });
    connect(base_step_, &QLineEdit::returnPressed, this, [this] {
        if (take_base_step()) fill_list();
    });
    // fill_list cannot fill the label and field because its signals are blocked, so the first
    // timer is selected explicitly.
    fill_list();
    select_timer(1);
}

void TimersDialog::fill_list() {
    // Refreshing keeps the selected timer and whatever its field holds.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (int timer = 1; timer <= edited_.count(); ++timer)
        new QTreeWidgetItem(list_, timer_line(edited_, timer).split(QLatin1Char('\t')));
    list_->setCurrentItem(list_->topLevelItem(selected_ - 1));
    list_->header()->resizeSections(QHeaderView::ResizeToContents);
}

void TimersDialog::select_timer(int timer_nr) {
    selected_ = timer_nr;
    ratio_label_->setText(QStringLiteral("Timer %1:").arg(timer_nr));
    ratio_->setText(QString::number(edited_.slots[size_t(timer_nr - 1)].ratio));
}

bool TimersDialog::take_ratio() {
    return take_field(prompter_, *ratio_, set_timer_ratio(edited_, selected_, field_int(*ratio_)));
}

bool TimersDialog::take_base_step() {
    return take_field(prompter_, *base_step_,
                      set_base_timer_step(edited_, field_float(*base_step_)));
}

void TimersDialog::keyPressEvent(QKeyEvent* event) {
    // The fields have taken their Enter; it must not reach the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TimersDialog::accept() {
    // The base step is checked first, and the first refusal keeps the dialog open on its field.
    // Only the selected timer's field is taken here; other timers hold what Enter stored. Only the
    // ratios are copied back, slot by slot.
    if (!take_base_step() || !take_ratio()) return;
    timers_.base_step = edited_.base_step;
    for (size_t k = 0; k < timers_.slots.size(); ++k)
        timers_.slots[k].ratio = edited_.slots[k].ratio;
    QDialog::accept();
}

} // namespace kiv::shell
