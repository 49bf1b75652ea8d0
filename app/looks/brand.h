#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

namespace ferrily {

// The brand images, each loaded once on first use and kept; never null (a 1 × 1 clear image when
// the file is missing).
namespace Brand {

const QPixmap& logo();      // "Orvel", the maker's logo
const QPixmap& title();     // "Wordmark"
const QPixmap& signature(); // "Quillet"
const QPixmap& drop();      // "Drop"

// The drop image stretched to 18 × 18, placed before the titles of the copy buttons.
QWidget* mark(QWidget* parent);

// Reads name.png from the resources folder, else Brand/name.png below the current folder.
QPixmap load(const QString& name);

// The drop image drawn in one colour through its alpha, as a template image.
QPixmap tinted(const QPixmap& image, const QColor& colour);

} // namespace Brand

} // namespace ferrily
