#pragma once

#include "platform/ui/theme.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

class QAbstractButton;

namespace qp::ui {

// Glyphs of the Material Icons font by codepoint. The outlined and rounded variants the design
// names map to the closest glyph of the one font this platform ships; the few that must differ
// from their filled form and that the font lacks are drawn (values below any glyph's).
enum class Icon : char16_t {
  None = 0,
  PushPinOutline = 1,  // drawn: the font has only the filled push pin (0xf10d)
  FlagOutline = 2,     // drawn: the outline of the flag with its pole (0xe153 filled)
  // Drawn: the font has only the filled inbox (0xe156), drafts (0xe151), send (0xe163), archive
  // (0xe149) and all inboxes (0xe97f).
  InboxOutline = 3,
  DraftsOutline = 4,
  SendOutline = 5,
  ArchiveOutline = 6,
  AllInboxesOutline = 7,
  Add = 0xe145,
  BrokenImage = 0xe3ad,
  Call = 0xe0b0,
  Image = 0xe3f4,
  ImageNotSupported = 0xf116,
  ArrowBack = 0xe5c4,
  CheckCircleOutline = 0xe92d,
  ChevronLeft = 0xe5cb,
  ChevronRight = 0xe5cc,
  Close = 0xe5cd,
  CloudOff = 0xe2c1,
  Delete = 0xe872,
  Description = 0xe873,
  Download = 0xe2c4,
  Event = 0xe878,
  ErrorOutline = 0xe001,
  Inbox = 0xe156,
  InsertDriveFile = 0xe24d,
  InfoOutline = 0xe88f,
  LinkOff = 0xe16f,
  Mail = 0xe158,
  Menu = 0xe5d2,
  Movie = 0xe02c,
  MusicNote = 0xe405,
  PictureAsPdf = 0xe415,
  Refresh = 0xe5d5,
  Search = 0xe8b6,
  Security = 0xe32a,
  Settings = 0xe8b8,
  Slideshow = 0xe41b,
  Sms = 0xe625,
  TableChart = 0xe265,
  Warning = 0xe002,
  WarningAmber = 0xf083,
  FolderZip = 0xeb2c,
  Edit = 0xe3c9,
  Drafts = 0xe151,  // an opened envelope: mail that was read
  Keyboard = 0xe312,
  MoreVert = 0xe5d4,
  SelectAll = 0xe162,
};

class Icons {
 public:
  // Loads the font from the system's font folder (or the program's own); answers whether it is
  // there. Without it icons are drawn empty at their size.
  static bool ensureLoaded();
  static bool available();
  static QString family();

  static QPixmap pixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio = 1.0);
  static QIcon icon(Icon icon, int size, const QColor& color);
  // An icon whose colour follows the theme: resolved each time it is drawn (at 38 % when
  // disabled).
  static QIcon icon(Icon icon, int size, const ThemeColor& color);
  // The glyph as text, for labels that show the icon in the icon font (a drawn icon has none).
  static QString glyph(Icon icon) { return QString(QChar(static_cast<char16_t>(icon))); }
};

// Between a labelled button's icon and its label.
inline constexpr int kButtonIconGap = 8;

// A button's icon before its label, kButtonIconGap from it (Qt's styles leave only 2 px).
void setButtonIcon(QAbstractButton* button, Icon icon, int size, const ThemeColor& color);

// One glyph of the icon font at a fixed size, painted in a colour of the theme, centred in the
// view's contents rectangle (a larger view places it by its margins).
class IconView final : public QWidget {
  Q_OBJECT
 public:
  IconView(Icon icon, int size, ThemeColor color, QWidget* parent = nullptr);
  // What a layout that reads hints only (a flow of chips) needs to give it its room.
  QSize sizeHint() const override { return {size_, size_}; }
  void setIcon(Icon icon);
  Icon icon() const { return icon_; }
  void setColor(const ThemeColor& color);
  QColor color() const { return color_.resolve(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon icon_;
  int size_;
  ThemeColor color_;
};

}  // namespace qp::ui
