#pragma once

// The message row, painted: every list row and every sample of one is drawn by this painter, so
// there is one look and one height rule. Heights are exact: a formula over fixed line heights of
// the theme, where only the tag line depends on the width.
//
//   MailRowPainter painter(ui::activeTheme());
//   MailRowLayout layout = painter.layout(content, width, options);   // height, lines, chips
//   painter.paint(&p, rect, content, layout, options, background);

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <optional>

class QPainter;

namespace qp {

struct MailRowTag {
  QString name;
  QColor color;
};

// What one row shows, already in words.
struct MailRowContent {
  QColor accent;
  bool unread = false;
  bool draftMark = false;  // "Draft  " before the name
  QString name;            // the sender, "To: " and recipients, or "(no sender)"
  QString subject;         // "(no subject)" already filled in
  QString snippet;         // one line, its white space single blanks; empty: no snippet line
  QString time;
  int threadCount = 0;
  bool pinned = false;
  bool flagged = false;
  bool attachments = false;
  QString snoozeText;  // "Snoozed until …"; empty: no snooze line
  QList<MailRowTag> tags;
  std::optional<QString> trashText;  // the countdown of a trashed row
  bool trashUrgent = false;
  bool trashPurges = false;  // a purge time is set: an hourglass, else the can
  bool restoreButton = false;
};

struct MailRowOptions {
  bool compact = false;
  bool selectionMode = false;
  bool checked = false;     // the checkbox in selection mode
  bool hoverShown = false;  // the hover bar covers the icons and the time
  bool open = false;        // the open message: framed, as a tint can come close to its fill
  bool restoreHovered = false;
  bool restorePressed = false;
};

// Which lines a row has and how tall it is at one width.
struct MailRowLayout {
  int height = 0;
  bool snippet = false;
  bool snooze = false;
  bool trash = false;
  int tagLines = 0;
  int shownTags = 0;   // chips drawn (at most 3)
  int moreTags = 0;    // the "+N"
  QList<QRect> chips;  // relative to the content's top left; the last is "+N" when moreTags
};

class MailRowPainter {
 public:
  explicit MailRowPainter(const ui::Theme& theme);

  static constexpr int kStripe = 4;
  static constexpr int kCheckboxArea = 40;
  static constexpr int kMaxTags = 3;

  const ui::Theme& theme() const { return theme_; }

  MailRowLayout layout(const MailRowContent& content, int width,
                       const MailRowOptions& options) const;
  // Only the presence of the lines decides the height, besides the chips' widths.
  int height(const MailRowLayout& layout, bool compact) const;

  // `offset` moves the content sideways (a swipe); the background follows it.
  void paint(QPainter* painter, const QRect& rect, const MailRowContent& content,
             const MailRowLayout& layout, const MailRowOptions& options, const QColor& background,
             int offset = 0) const;

  QRect checkboxRect(const QRect& row, const MailRowOptions& options) const;
  QRect restoreRect(const QRect& row, const MailRowContent& content, const MailRowLayout& layout,
                    const MailRowOptions& options) const;

  int contentLeft(const MailRowOptions& options) const;
  int paddingV(bool compact) const { return compact ? 6 : 10; }

  // How many times a layout measured text; lets tests hold what a change costs.
  int measurements() const { return measurements_; }

 private:
  int chipWidth(const QString& name) const;
  QPixmap glyph(ui::Icon icon, int size, const QColor& color, qreal dpr) const;

  ui::Theme theme_;
  QFont nameFont_, nameBoldFont_, subjectFont_, subjectBoldFont_, snippetFont_, timeFont_,
      timeBoldFont_, smallFont_, pillFont_, draftFont_, buttonFont_;
  int line1_ = 0, line2_ = 0, snippetLine_ = 0, snoozeLine_ = 0, chipHeight_ = 0, trashLine_ = 0;
  mutable QHash<QString, int> chipWidths_;
  mutable QHash<quint64, QPixmap> glyphs_;
  mutable int measurements_ = 0;
};

// The flag's colour: fixed reds that read on either theme.
QColor flagColor(bool dark);

}  // namespace qp
