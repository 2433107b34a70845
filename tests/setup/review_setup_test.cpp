// Corners of the set-up layer found in review.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "setup/log.h"

namespace {

const platform::DateTime kMarch5{1996, 3, 5, 9, 5, 33, 0};

// A message is a 255-character string: whatever lies beyond its capacity is
// not logged, so an over-long text still gives at most five lines.
TEST(LogEntryReview, MessageIsCutTo255Characters) {
  const std::string message = std::string(255, 'a') + std::string(45, 'b');
  const std::vector<std::string> lines = setup::FormatLogEntry(message, kMarch5);
  ASSERT_EQ(lines.size(), 5u);
  const std::string blanks(18, ' ');
  EXPECT_EQ(lines[1], blanks + std::string(61, 'a'));
  EXPECT_EQ(lines[3], blanks + std::string(61, 'a'));
  EXPECT_EQ(lines[4], blanks + std::string(11, 'a'));
}

}  // namespace
