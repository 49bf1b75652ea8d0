#pragma once

#include <QLabel>
#include <QWidget>

namespace ferrily {

// One line of text, shortened in the middle when it does not fit.
class ElidedLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit ElidedLabel(QWidget* parent);

    void setText(const QString& text);
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// Wrapped text of at most a few lines; the last one shown ends in "…" when there is more, and
// the whole text is then the tooltip.
class ClampedLabel : public QLabel {
    Q_OBJECT

public:
    ClampedLabel(int lines, QWidget* parent);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    bool clamped() const { return clamped_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void clamp();

    int lines_;
    QString full_;
    bool clamped_ = false;
};

} // namespace ferrily
