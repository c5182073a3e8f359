// The search window at any size: at the design's size every control is at its given place; a
// larger window gives the extra room to the lists (and widens the frames around them), a
// smaller one keeps the design's places and scrolls them.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "ui/WindowLayout.h"

namespace kestrix {

namespace {

// How a control follows the room beyond the design: the parts of the extra width and height
// by which it moves and grows.
struct Anchor {
    double moveX = 0, moveY = 0, growX = 0, growY = 0;
};

constexpr double kThird = 1.0 / 3.0;

}  // namespace

void SearchWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

void SearchWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        keepOnScreen(this);
        // The window system may place the frame only after the show.
        QTimer::singleShot(0, this, [this] { keepOnScreen(this); });
    }
}

void SearchWindow::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = scrollVertical->isVisible() ? scrollVertical : scrollHorizontal;
    if (bar->isVisible()) {
        QApplication::sendEvent(bar, event);
    } else {
        QWidget::wheelEvent(event);
    }
}

void SearchWindow::ensureVisible(QWidget* widget) {
    if (!isAncestorOf(widget) || !scrollVertical) {
        return;
    }
    const QRect at(widget->mapTo(this, QPoint(0, 0)), widget->size());
    const auto bring = [](QScrollBar* bar, int start, int length, int room) {
        if (!bar->isVisible()) {
            return;
        }
        if (start < 0) {
            bar->setValue(bar->value() + start);
        } else if (start + length > room) {
            bar->setValue(bar->value() + std::min(start, start + length - room));
        }
    };
    const int roomX = scrollVertical->isVisible() ? scrollVertical->x() : width();
    const int roomY = scrollHorizontal->isVisible() ? scrollHorizontal->y() : height();
    bring(scrollHorizontal, at.x(), at.width(), roomX);
    bring(scrollVertical, at.y(), at.height(), roomY);
}

void SearchWindow::layoutContents() {
    if (!scrollVertical) {
        return;
    }
    // What the controls take of the design, title panel aside: less than the design's size,
    // which holds a margin.
    if (designPlaces_.isEmpty()) {
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w != scrollVertical && w != scrollHorizontal && !w->isWindow()) {
                designPlaces_.insert(w, w->geometry());
            }
        }
    }
    QSize used(0, 0);
    for (auto it = designPlaces_.cbegin(); it != designPlaces_.cend(); ++it) {
        if (it.key()->parentWidget() == this && it.key() != picTitle && !it.key()->isHidden()) {
            used = used.expandedTo(QSize(it->right() + 8, it->bottom() + 8));
        }
    }
    used = used.boundedTo(kDesignSize);
    // The room the controls have: the window less the scroll bars it needs.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int roomX = width();
    int roomY = height();
    bool needX = roomX < used.width();
    bool needY = roomY < used.height();
    if (needY) {
        roomX -= bar;
        needX = roomX < used.width();
    }
    if (needX) {
        roomY -= bar;
        if (!needY && roomY < used.height()) {
            needY = true;
            roomX -= bar;
        }
    }
    scrollHorizontal->setVisible(needX);
    scrollVertical->setVisible(needY);
    scrollHorizontal->setRange(0, std::max(0, used.width() - roomX));
    scrollHorizontal->setPageStep(roomX);
    scrollHorizontal->setSingleStep(20);
    scrollHorizontal->setGeometry(0, height() - bar, roomX, bar);
    scrollVertical->setRange(0, std::max(0, used.height() - roomY));
    scrollVertical->setPageStep(roomY);
    scrollVertical->setSingleStep(20);
    scrollVertical->setGeometry(width() - bar, 0, bar, roomY);
    const int dx = std::max(0, roomX - kDesignSize.width());
    const int dy = std::max(0, roomY - kDesignSize.height());
    const QPoint scrolled(needX ? scrollHorizontal->value() : 0,
                          needY ? scrollVertical->value() : 0);

    QHash<QWidget*, Anchor> anchors;
    const auto anchor = [&anchors](QWidget* w, Anchor a) { anchors.insert(w, a); };
    anchor(picTitle, {0, 0, 1, 0});
    anchor(projectFrame, {0, 0, kThird, 0});
    anchor(reportFrame, {kThird, 0, kThird, 0});
    anchor(technologyFrame, {2 * kThird, 0, kThird, 0});
    anchor(investigatorsFrame, {0, 0, 0.5, 0});
    anchor(informaticiansFrame, {0.5, 0, 0.5, 0});
    anchor(criteriaFrame, {0, 0, 1, 1});
    anchor(picSortSearch, {0, 0, 1, 1});
    anchor(picSeqSearch, {0, 0, 1, 1});
    anchor(classFrame, {0, 0, 0, 1});
    anchor(lstClass, {0, 0, 0, 1});
    anchor(cmdUncheck, {0, 1, 0, 0});
    anchor(cmdCheck, {0, 1, 0, 0});
    anchor(sortFrame, {0, 1, 0, 0});
    anchor(lstCriteria, {0, 0, 1, 1});
    anchor(lstSeqID, {0, 0, 0, 1});
    anchor(txtMatchFilter, {0, 0, 1, 0});
    anchor(chkCheckedOnly, {1, 0, 0, 0});
    anchor(cmdPasteList, {1, 0, 0, 0});
    anchor(lstMatch, {0, 0, 1, 1});
    anchor(cmdCheckMatch, {0, 1, 0, 0});
    anchor(cmdUncheckMatch, {0, 1, 0, 0});
    anchor(lblMatchCount, {0, 1, 1, 0});
    // Controls without an anchor stay at their places; those of the window's bottom row move
    // down with it and keep to its middle.
    const Anchor bottomRow{0.5, 1, 0, 0};
    const int belowCriteria = 521;
    for (QWidget* container :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(criteriaFrame),
          static_cast<QWidget*>(picSortSearch), static_cast<QWidget*>(classFrame),
          static_cast<QWidget*>(picSeqSearch)}) {
        for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == scrollVertical || w == scrollHorizontal || w->isWindow()) {
                continue;
            }
            const QPoint offset = container == this ? scrolled : QPoint();
            auto place = designPlaces_.find(w);
            if (place == designPlaces_.end()) {
                place = designPlaces_.insert(w, w->geometry().translated(offset));
            }
            const QRect design = *place;
            Anchor follows = anchors.value(w);
            if (!anchors.contains(w) && container == this && design.top() >= belowCriteria) {
                follows = bottomRow;
            }
            // A control that fitted its caption keeps its own width.
            const int width =
                follows.growX > 0 ? design.width() + qRound(dx * follows.growX) : w->width();
            const int height =
                follows.growY > 0 ? design.height() + qRound(dy * follows.growY) : w->height();
            w->setGeometry(design.x() + qRound(dx * follows.moveX) - offset.x(),
                           design.y() + qRound(dy * follows.moveY) - offset.y(), width, height);
        }
    }
    for (QLabel* label :
         {lblProject, lblReport, lblTechnology, lblInvestigator, lblInformatician}) {
        // The label grows with its text, as far as its frame shows it.
        if (label->property("fitted").toBool()) {
            const int room = label->parentWidget()->width() - label->x() - 6;
            label->resize(std::min(label->sizeHint().width(), room), label->height());
        }
    }
    scrollVertical->raise();
    scrollHorizontal->raise();
}

}  // namespace kestrix
