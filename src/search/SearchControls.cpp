#include "search/SearchControls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

#include "search/ElidedLabel.h"

namespace kestrix {

void fitCaptions(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(w);
        const bool caption = qobject_cast<QAbstractButton*>(w) ||
                             (label && label->pixmap().isNull() && !qobject_cast<ElidedLabel*>(w));
        if (caption && w->sizeHint().width() > w->width())
            w->resize(w->sizeHint().width(), w->height());
    }
}

// Option buttons that exclude each other only. Left to themselves, buttons exclude every option
// button inside their container, nested panels included: the mode buttons would share one group
// with Ascending and Descending, so a click on the mode already chosen turned it off and Tab
// stopped at one button of the four. Tab stops at the chosen button of a pair; the arrow keys
// move the choice within it.
void exclusivePair(QWidget* owner, QRadioButton* first, QRadioButton* second) {
    auto* group = new QButtonGroup(owner);
    group->addButton(first);
    group->addButton(second);
    const auto tabStopAtChosen = [first, second] {
        for (QRadioButton* button : {first, second}) {
            const Qt::FocusPolicy policy = button->focusPolicy();
            button->setFocusPolicy(button->isChecked() ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                       : Qt::FocusPolicy(policy & ~Qt::TabFocus));
        }
    };
    QObject::connect(group, &QButtonGroup::buttonToggled, owner, tabStopAtChosen);
    tabStopAtChosen();
}

}  // namespace kestrix
