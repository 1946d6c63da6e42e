/*
 * Paints a frameless panel's caption, centred in its contents rectangle; child widgets are painted
 * afterwards and so cover it.
 */
#include "ui/caption_panel.h"

#include <QPainter>

namespace kui {

CaptionPanel::CaptionPanel(const QString &caption, QWidget *parent) : QFrame(parent), caption_(caption)
{
    setFrameShape(QFrame::NoFrame);
}

void CaptionPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

}  // namespace kui
