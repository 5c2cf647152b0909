#pragma once

#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace qp::test {

// Clicks inside the text `shown` in the view.
inline void clickText(QTextBrowser* view, const QString& shown) {
  QTextCursor cursor = view->document()->find(shown);
  ASSERT_FALSE(cursor.isNull()) << shown.toStdString();
  cursor.setPosition(cursor.selectionStart() + 1);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(cursor).center());
}

}  // namespace qp::test
