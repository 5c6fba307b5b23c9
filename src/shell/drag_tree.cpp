// The two tree bars: block templates and the structure of the Model.
#include "shell/drag_tree.h"

#include <QMimeData>

#include "model/catalogue.h"
#include "model/model.h"
#include "shell/prompter.h"

namespace kiv::shell {

namespace {
// Column 0 data under this role holds the text a drag carries; items without it cannot be dragged.
constexpr int kDragTextRole = Qt::UserRole;
}

DragTree::DragTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    // Items can be dragged out of the tree, but nothing can be dropped into it.
    setDragDropMode(QAbstractItemView::DragOnly);
}

void DragTree::set_drag_text(QTreeWidgetItem& item, const QString& text) {
    item.setData(0, kDragTextRole, text);
}

QMimeData* DragTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
    if (items.isEmpty()) return nullptr;
    // Only the first selected item's text is used. An empty text returns nullptr, so no drag
    // starts.
    const QString text = items.front()->data(0, kDragTextRole).toString();
    if (text.isEmpty()) return nullptr;
    // Ownership of the returned QMimeData passes to Qt's drag handling.
    auto* mime = new QMimeData;
    mime->setText(text);
    return mime;
}

void fill_template_tree(QTreeWidget& tree) {
    tree.clear();
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("KIV Blocktypes")});
    for (const BlockCategory& category : block_categories()) {
        auto* node = new QTreeWidgetItem(root, {from_latin1(category.name)});
        for (const BlockTypeCode code : category.members) {
            // Leaves show the keyword in upper case, but dragging one carries the block's template
            // text.
            auto* leaf =
                new QTreeWidgetItem(node, {from_latin1(block_type_info(code).keyword).toUpper()});
            DragTree::set_drag_text(*leaf, from_latin1(block_template(code)));
        }
    }
    root->setExpanded(true);
}

void fill_structure_tree(QTreeWidget& tree, const Model& model) {
    tree.clear();
    for (const NameEntry& entry : model.names) {
        // Blocks the compiler made itself carry names no user can write.
        if (!entry.name.empty() && entry.name[0] == '_') continue;
        const QString name = from_latin1(entry.name);
        // Each name gets one top-level item labelled with the name, two blanks and the type
        // keyword; the drag carries only the name.
        auto* item = new QTreeWidgetItem(
            &tree, {name + QStringLiteral("  ") +
                    from_latin1(block_type_info(entry.type).keyword).toUpper()});
        DragTree::set_drag_text(*item, name);
    }
}

} // namespace kiv::shell
