// A tree whose items are dragged as text: a block's name into a dialog field, a template's text
// into the editor.
#pragma once

#include <QTreeWidget>

namespace kiv {
struct Model;
}

namespace kiv::shell {

class DragTree : public QTreeWidget {
    Q_OBJECT
  public:
    explicit DragTree(QWidget* parent = nullptr);

    // The text an item is dragged as; items without one are not dragged.
    static void set_drag_text(QTreeWidgetItem& item, const QString& text);

  protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
};

// "KIV Blocktypes" with one node per block category and one leaf per template.
void fill_template_tree(QTreeWidget& tree);

// The blocks of the Model, by name, with their type words.
void fill_structure_tree(QTreeWidget& tree, const Model& model);

} // namespace kiv::shell
