// A panel with a caption painted in its middle, beneath its child controls.
#pragma once

#include <QFrame>
#include <QString>

namespace kui {

class CaptionPanel : public QFrame {
public:
    CaptionPanel(const QString &caption, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_;
};

}  // namespace kui
