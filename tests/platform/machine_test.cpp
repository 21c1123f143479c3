#include "platform/machine.h"

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/bios_data.h"
#include "platform/dos.h"

namespace pc {
namespace {

TEST(Machine, BootsWithTheVideoModeAndAnEmptyKeyBuffer) {
  Machine m;
  EXPECT_EQ(m.memory.Read8(bda::kSegment, bda::kVideoMode), 3);
  EXPECT_TRUE(m.bios().KeyBufferEmpty());
}

}  // namespace
}  // namespace pc
