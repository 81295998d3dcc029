/*
 * Logs three lines through __android_log_print and reads them back from a LogCapture, where a null
 * tag has to arrive as an empty one.
 */
#include <android/log.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <string>

TEST(AndroidLogStandIn, CapturesPriorityTagAndFormattedText) {
  zent_test::LogCapture capture;
  __android_log_print(ANDROID_LOG_ERROR, "Model_NoteDoc", "@ Native Error %ld : %d", 8L, 120);
  __android_log_print(ANDROID_LOG_WARN, nullptr, "no tag");
  // 2000 characters overflow the 512-byte stack buffer of __android_log_vprint, so this line takes
  // its heap path.
  __android_log_print(ANDROID_LOG_INFO, "", "%s", std::string(2000, 'x').c_str());

  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(lines[0].tag, "Model_NoteDoc");
  EXPECT_EQ(lines[0].text, "@ Native Error 8 : 120");
  EXPECT_EQ(lines[1].tag, "");
  EXPECT_EQ(lines[1].text, "no tag");
  EXPECT_EQ(lines[2].text.size(), 2000u);  // long lines are not cut
}
