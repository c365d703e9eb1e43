/*
 * Checks conversion between program texts and QString. toQString keeps zero bytes and shows each
 * broken byte sequence as one replacement character while still showing what follows. fromQString
 * gives bytes that toQString turns back into the same QString.
 */
#include "ui/qt_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"

namespace sfx {
namespace {

TEST(QtTextTest, ProgramTextsShowAsTheirCharacters) {
  struct Case {
    const char* name;
    std::string programText;
    QString shown;
  };
  // In "cut at the end", substr(0, 3) keeps both bytes of the first character but only one byte of
  // the second. In "bad trail byte", the 0x7F after the lead byte survives as its own character.
  const QChar bad = QChar::ReplacementCharacter;
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii", "http://a/b.mp3", "http://a/b.mp3"},
      {"two-byte characters", programText("音效下载"), QStringLiteral("音效下载")},
      {"four-byte character", std::string("\x95\x32\x82\x36", 4), QString::fromUcs4(U"\U00020000", 1)},
      {"zero byte kept", std::string("a\0b", 3), QString::fromUtf8("a\0b", 3)},
      // textLeft may cut a character; the rest must still show.
      {"cut at the end", programText("音效").substr(0, 3), QStringLiteral("音") + bad},
      {"stray byte inside", "a\x80" + programText("音"), QStringLiteral("a") + bad + QStringLiteral("音")},
      {"bad trail byte", std::string("\xD2\x7F", 2) + "z", QString(bad) + QChar(0x7F) + QStringLiteral("z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toQString(c.programText), c.shown);
  }
}

TEST(QtTextTest, TypedTextsBecomeProgramTextsUnchanged) {
  const QString typed = QStringLiteral("雨声 rain ") + QString::fromUcs4(U"\U00020000", 1) + QStringLiteral("€");
  const std::string text = fromQString(typed);
  // The two characters take four bytes, so the first four bytes must equal their program text.
  EXPECT_EQ(text.substr(0, 4), programText("雨声"));
  EXPECT_EQ(toQString(text), typed);
  EXPECT_EQ(fromQString(QString()), "");
}

}  // namespace
}  // namespace sfx
