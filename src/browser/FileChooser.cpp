// FileChooser on a read-only file system model. Qt's own file dialog is not used: it
// offers rename, delete and new folder, and writes its state to a settings file when it
// closes, which no option turns off.
#include "browser/FileChooser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

FileChooser::FileChooser(QWidget* parent, bool multiple) : QDialog(parent) {
  setWindowTitle(QStringLiteral("选择文件"));
  setModal(true);
  resize(640, 420);

  m_model = new QFileSystemModel(this);
  m_model->setReadOnly(true);
  m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
  m_model->setResolveSymlinks(true);

  m_list = new QListView(this);
  m_list->setModel(m_model);
  m_list->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                    : QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setDragDropMode(QAbstractItemView::NoDragDrop);
  m_list->setDragEnabled(false);
  m_list->setAcceptDrops(false);
  m_list->setContextMenuPolicy(Qt::NoContextMenu);
  m_list->setUniformItemSizes(true);

  m_path = new QLabel(this);
  m_path->setTextInteractionFlags(Qt::NoTextInteraction);
  m_up = new QPushButton(QStringLiteral("上一级"), this);
  m_up->setAutoDefault(false);

  auto* buttons = new QDialogButtonBox(this);
  m_open = buttons->addButton(QStringLiteral("打开"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  m_open->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(m_up);
  top->addWidget(m_path, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_list, 1);
  layout->addWidget(buttons);

  connect(m_up, &QPushButton::clicked, this, &FileChooser::up);
  // The Open button is the dialog's accept; it opens a folder or chooses the files.
  connect(buttons, &QDialogButtonBox::accepted, this, &FileChooser::openOrChoose);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QListView::activated, this, [this](const QModelIndex&) { openOrChoose(); });

  m_home = QFileInfo(QDir::homePath()).canonicalFilePath();
  open(QDir::homePath());
}

bool FileChooser::insideHome(const QString& path) const {
  if (m_home.isEmpty()) return false;
  const QString real = QFileInfo(path).canonicalFilePath();
  if (real.isEmpty()) return false;
  return real == m_home || real.startsWith(m_home.endsWith(u'/') ? m_home : m_home + u'/');
}

void FileChooser::open(const QString& directory) {
  if (!insideHome(directory)) return;
  m_directory = QDir(directory).absolutePath();
  m_list->setRootIndex(m_model->setRootPath(m_directory));
  m_list->clearSelection();
  m_path->setText(QDir::toNativeSeparators(m_directory));
  m_up->setEnabled(QFileInfo(m_directory).canonicalFilePath() != m_home);
}

void FileChooser::openOrChoose() {
  const QModelIndexList picked = m_list->selectionModel()->selectedIndexes();
  if (picked.isEmpty()) return;
  if (picked.size() == 1 && m_model->isDir(picked.front())) {
    open(m_model->filePath(picked.front()));
    return;
  }
  QStringList files;
  for (const QModelIndex& i : picked) {
    if (!m_model->isDir(i) && insideHome(m_model->filePath(i))) files << m_model->filePath(i);
  }
  if (files.isEmpty()) return;
  m_chosen = files;
  accept();
}

void FileChooser::up() {
  QDir dir(m_directory);
  if (QFileInfo(m_directory).canonicalFilePath() != m_home && dir.cdUp()) open(dir.absolutePath());
}

QStringList FileChooser::Choose(QWidget* parent, bool multiple) {
  FileChooser chooser(parent, multiple);
  if (chooser.exec() != QDialog::Accepted) return {};
  return chooser.SelectedFiles();
}
