/*
 * Switches Qt Quick to its software scene graph unless either environment variable has already
 * chosen a backend.
 */
#include "platform/qt/software_presentation.hpp"

#include <QQuickWindow>
#include <QtGlobal>

namespace kv::platform::qt {

void present_views_in_software() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE")) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace kv::platform::qt
