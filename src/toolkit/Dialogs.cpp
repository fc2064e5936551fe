// Modal boxes on QMessageBox. A box of the client belongs to the main window, so that the
// window manager keeps it above that window even while the window is in the topmost band.
#include "toolkit/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {
DialogHook g_hook;
QPointer<QWidget> g_owner;

void showBox(QMessageBox::Icon icon, const std::string& title, const std::string& text) {
  QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Ok, g_owner.data());
  box.setWindowModality(Qt::ApplicationModal);
  if (g_owner.isNull()) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}
}  // namespace

void SetDialogHook(DialogHook hook) { g_hook = std::move(hook); }

void SetDialogOwner(QWidget* owner) { g_owner = owner; }

void ShowMessage(const std::string& text) {
  const std::string title = "Quorvex";
  if (g_hook) {
    g_hook(DialogKind::Message, title, text);
    return;
  }
  showBox(QMessageBox::Information, title, text);
}

void ShowErrorBox(const std::string& text) {
  if (g_hook) {
    g_hook(DialogKind::Error, "Error", text);
    return;
  }
  showBox(QMessageBox::Critical, "Error", text);
}
