// The accessibility tree of a window as a screen reader reads it: from the
// window's interface down, child by child, each object's role, name,
// description and state, and whether it is showing (neither it nor anything
// above it is invisible or off the screen).
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

struct TAccessibleNode {
    QAccessible::Role role;
    QString name;
    QString description;
    QAccessible::State state;
    bool showing;
    const QObject* object; // the object behind the interface, if any
    int parent;            // index of the parent node, -1 for the window
};

namespace accessible_walk_detail {

inline void Walk(QAccessibleInterface* a, int parent, bool parentShowing,
                 std::vector<TAccessibleNode>& out, int depth) {
    // Deep enough for any of the program's windows; a cycle stops here too.
    if (a == nullptr || !a->isValid() || depth > 60)
        return;
    const QAccessible::State state = a->state();
    const bool showing = parentShowing && !state.invisible && !state.offscreen;
    out.push_back({a->role(), a->text(QAccessible::Name), a->text(QAccessible::Description), state,
                   showing, a->object(), parent});
    const int self = static_cast<int>(out.size()) - 1;
    for (int i = 0; i < a->childCount(); ++i)
        Walk(a->child(i), self, showing, out, depth + 1);
}

} // namespace accessible_walk_detail

inline std::vector<TAccessibleNode> WalkAccessible(QWidget* window) {
    std::vector<TAccessibleNode> nodes;
    accessible_walk_detail::Walk(QAccessible::queryAccessibleInterface(window), -1, true, nodes, 0);
    return nodes;
}

// Whether node i lies at or under the node of `ancestor`.
inline bool UnderObject(const std::vector<TAccessibleNode>& nodes, int i, const QObject* ancestor) {
    for (; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent)
        if (nodes[static_cast<std::size_t>(i)].object == ancestor)
            return true;
    return false;
}

// Controls the operator works with, as opposed to texts, panels and the
// cells, rows and items inside views (which are read by their contents).
inline bool IsInteractiveRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::HotkeyField:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// The showing interactive controls a screen reader can only call by their
// kind ("edit", "button"), each as its role number and object name.
inline QStringList NamelessControls(QWidget* window) {
    QStringList out;
    for (const TAccessibleNode& n : WalkAccessible(window)) {
        if (!n.showing || !IsInteractiveRole(n.role) || !n.name.trimmed().isEmpty())
            continue;
        out << QStringLiteral("role 0x%1 %2")
                   .arg(static_cast<int>(n.role), 0, 16)
                   .arg(n.object ? QString::fromLatin1(n.object->metaObject()->className()) +
                                       QLatin1Char(' ') + n.object->objectName()
                                 : QStringLiteral("(no object)"));
    }
    return out;
}
