// The file dialog of the page's file fields: it starts in the home folder, chooses files,
// opens folders, and renames, deletes or creates nothing, nor writes any settings.
#include "browser/FileChooser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "GuiTestSupport.h"

namespace {

std::vector<std::string> listing(const QString& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.toStdString()))
    out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

class Chooser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QDir(home.path()).mkpath("sub");
    std::ofstream((home.path() + "/a.txt").toStdString()) << "a";
    std::ofstream((home.path() + "/sub/b.txt").toStdString()) << "b";
    before = listing(home.path());
  }
  void TearDown() override { qputenv("HOME", oldHome); }

  QModelIndex entry(FileChooser& c, const QString& name) {
    auto* model = qobject_cast<QFileSystemModel*>(c.List()->model());
    const QString path = c.Directory() + "/" + name;
    SpinUntil(
        [&] { return model->index(path).isValid() && model->rowCount(c.List()->rootIndex()) > 0; },
        5000);
    return model->index(path);
  }
  void press(QWidget* w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
  }
  QPushButton* button(FileChooser& c, const QString& text) {
    for (auto* b : c.findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  QTemporaryDir home;
  QByteArray oldHome;
  std::vector<std::string> before;
};

TEST_F(Chooser, StartsInTheHomeFolderAndChoosesAFile) {
  FileChooser c(nullptr, false);
  EXPECT_EQ(c.Directory(), QDir(home.path()).absolutePath());
  const QModelIndex a = entry(c, "a.txt");
  ASSERT_TRUE(a.isValid());
  c.List()->setCurrentIndex(a);
  button(c, "打开")->click();
  EXPECT_EQ(c.result(), QDialog::Accepted);
  EXPECT_EQ(c.SelectedFiles(), QStringList{QDir(home.path()).absoluteFilePath("a.txt")});
}

TEST_F(Chooser, OpenOnAFolderEntersItAndUpLeavesIt) {
  FileChooser c(nullptr, false);
  const QModelIndex sub = entry(c, "sub");
  ASSERT_TRUE(sub.isValid());
  c.List()->setCurrentIndex(sub);
  button(c, "打开")->click();
  EXPECT_NE(c.result(), QDialog::Accepted);
  EXPECT_EQ(c.Directory(), QDir(home.path()).absoluteFilePath("sub"));
  EXPECT_TRUE(c.SelectedFiles().isEmpty());
  button(c, "上一级")->click();
  EXPECT_EQ(c.Directory(), QDir(home.path()).absolutePath());
}

// No rename (F2, a slow second click), no delete, no new folder, no drag and drop, no
// context menu; and nothing written, in the home folder or as a settings file.
TEST_F(Chooser, OffersNothingButChoosingAndWritesNothing) {
  {
    FileChooser c(nullptr, true);
    c.show();
    const QModelIndex a = entry(c, "a.txt");
    ASSERT_TRUE(a.isValid());
    c.List()->setCurrentIndex(a);
    for (int key : {Qt::Key_F2, Qt::Key_Delete, Qt::Key_Backspace}) press(c.List(), key);
    EXPECT_EQ(c.List()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(c.List()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(c.List()->dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_TRUE(qobject_cast<QFileSystemModel*>(c.List()->model())->isReadOnly());
    QStringList buttons;
    for (auto* b : c.findChildren<QPushButton*>()) buttons << b->text();
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"上一级", "取消", "打开"}));
    c.reject();
    SpinFor(100);
  }
  EXPECT_EQ(listing(home.path()), before);
}

// The home folder is as far as it goes: no Up from it, and links that lead out of it, to a
// folder or to a file, neither open nor choose; a link that stays inside works as its target.
TEST_F(Chooser, NeverLeavesTheHomeFolder) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QDir(outside.path()).mkpath("secret");
  std::ofstream((outside.path() + "/Exam.ini").toStdString()) << "PASSWORD=1";
  namespace fs = std::filesystem;
  const fs::path h = home.path().toStdString();
  fs::create_directory_symlink(outside.path().toStdString() + "/secret", h / "out-dir");
  fs::create_symlink(outside.path().toStdString() + "/Exam.ini", h / "out-file");
  fs::create_directory_symlink("/", h / "root");
  fs::create_directory_symlink(h / "sub", h / "in-dir");

  FileChooser c(nullptr, false);
  const QString start = c.Directory();
  EXPECT_FALSE(button(c, "上一级")->isEnabled());
  button(c, "上一级")->click();
  EXPECT_EQ(c.Directory(), start);

  for (const char* name : {"out-dir", "root", "out-file"}) {
    SCOPED_TRACE(name);
    const QModelIndex link = entry(c, name);
    ASSERT_TRUE(link.isValid());
    c.List()->setCurrentIndex(link);
    button(c, "打开")->click();
    EXPECT_NE(c.result(), QDialog::Accepted);
    EXPECT_EQ(c.Directory(), start);
    EXPECT_TRUE(c.SelectedFiles().isEmpty());
  }

  const QModelIndex inside = entry(c, "in-dir");
  ASSERT_TRUE(inside.isValid());
  c.List()->setCurrentIndex(inside);
  button(c, "打开")->click();
  EXPECT_EQ(c.Directory(), start + "/in-dir");
  EXPECT_TRUE(button(c, "上一级")->isEnabled());
  button(c, "上一级")->click();
  EXPECT_EQ(c.Directory(), start);
}

}  // namespace
