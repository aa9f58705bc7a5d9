// The base of every lab test: skips where no lab can run, and hands each test the lab in its
// freshly reset state.
#pragma once

#include <gtest/gtest.h>

#include "lab/lab_network.h"

namespace zl::lab {

class LabTestFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    lab_ = LabNetwork::Current();
    if (lab_ == nullptr) GTEST_SKIP() << LabNetwork::UnavailableReason();
    ASSERT_TRUE(lab_->Reset()) << "could not reset lab " << lab_->Name();
  }

  LabNetwork* lab_ = nullptr;
};

}  // namespace zl::lab
