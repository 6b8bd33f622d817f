// A client fixture run once per engine: the setup database is the
// installation's SQLite file, or a scratch schema of the PostgreSQL server
// when one is given (the PostgreSQL case is skipped without one).
#pragma once

#include "odbc/engines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace coretest {

template <class Base>
class OnEachEngine : public Base, public ::testing::WithParamInterface<zyvtest::TestEngine> {
protected:
    void SetUp() override {
        if (this->GetParam() == zyvtest::TestEngine::PostgreSQL && !zyvtest::HavePostgres())
            GTEST_SKIP() << "PostgreSQL not available: set ZYV_PG_HOST/ZYV_PG_PORT (scripts/pg-cluster.sh start)";
        Base::SetUp();
    }
    void TearDown() override {
        Base::TearDown();
        scratch_.reset();
    }
    std::string SetupConnect(const std::string& local) override {
        if (this->GetParam() == zyvtest::TestEngine::SQLite) return local;
        scratch_ = std::make_unique<zyvtest::ScratchDatabase>(this->GetParam());
        return scratch_->Connect();
    }

private:
    std::unique_ptr<zyvtest::ScratchDatabase> scratch_;
};

}  // namespace coretest
