#include "ui/driver_failure_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace kui {

void ShowDriverFailure(const QString &line)
{
    // The line quotes a file's path: shown as it is, never as markup.
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), line + u'.', QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace kui
