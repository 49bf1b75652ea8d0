#pragma once

#include "phone/item.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolButton;

namespace ferrily {

class Browsing;
class Runs;

// The path of the shown folder as buttons, with the reading indicator and the entry count.
class Breadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit Breadcrumb(Browsing& browsing, const Runs& runs, QWidget* parent = nullptr);

    // "Reading…", then "N of M" while a folder is read, then "N item" or "N items".
    static QString countText(const Browsing& browsing);

    void redraw();

    QList<QToolButton*> buttons() const { return buttons_; }
    // Stands for the oldest folders while the row is too narrow for the whole path.
    QToolButton* more() const { return more_; }
    QLabel* count() const { return count_; }
    QProgressBar* spinner() const { return spinner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(const QList<Item>& path);
    // Shows the newest folders that fit the row, the older ones behind "…".
    void fit();
    Browsing& browsing_;
    const Runs& runs_;
    QHBoxLayout* row_;
    QWidget* crumbs_;
    QHBoxLayout* crumbRow_;
    QList<QToolButton*> buttons_;
    // The chevron before each button but the first.
    QList<QWidget*> chevrons_;
    QToolButton* more_ = nullptr;
    QWidget* moreChevron_ = nullptr;
    // The path the buttons were made for: they are remade only when it changes.
    QList<Item> drawn_;
    QProgressBar* spinner_;
    QLabel* count_;
};

} // namespace ferrily
