// The file dialog of the exam page's file fields: it lets files be chosen and nothing else.
// No rename, delete, new folder or drag and drop; no history, no settings file. It starts
// in the user's home and never leaves it: no folder above it, and no folder or file that a
// link leads to outside it, is opened or chosen.
#pragma once

#include <QDialog>
#include <QStringList>

class QFileSystemModel;
class QLabel;
class QListView;
class QPushButton;

class FileChooser : public QDialog {
  Q_OBJECT

 public:
  FileChooser(QWidget* parent, bool multiple);

  // The folder shown and the files chosen (absolute paths; empty until accepted).
  QString Directory() const { return m_directory; }
  QStringList SelectedFiles() const { return m_chosen; }
  QListView* List() const { return m_list; }

  // Shows the dialog modally; the chosen files, or none when it was cancelled.
  static QStringList Choose(QWidget* parent, bool multiple);

 private:
  void open(const QString& directory);
  void openOrChoose();
  void up();
  // Whether path, with every link followed, lies in the user's home.
  bool insideHome(const QString& path) const;

  QFileSystemModel* m_model;
  QListView* m_list;
  QLabel* m_path;
  QPushButton* m_up;
  QPushButton* m_open;
  QString m_home;  // The user's home, links followed.
  QString m_directory;
  QStringList m_chosen;
};
