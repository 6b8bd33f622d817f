// Test support shared by the test executables of every layer: a fresh
// isolation root per test (ZYV_ROOT points at a new temporary folder for the
// test's length and is put back afterwards) and small file helpers.
#pragma once

#include "win/roots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace zyvtest {

// Moves every root to a new temporary folder while it lives.
class TempRoot {
public:
    TempRoot() {
        const char* old = std::getenv("ZYV_ROOT");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        std::string tmpl = (std::filesystem::temp_directory_path() / "zyvtest-XXXXXX").string();
        if (mkdtemp(tmpl.data())) root_ = tmpl;
        EXPECT_FALSE(root_.empty());
        setenv("ZYV_ROOT", root_.c_str(), 1);
        zyv::ResetRoots();
    }
    ~TempRoot() {
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        for (auto& e : std::filesystem::recursive_directory_iterator(root_, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
        if (hadOld_) setenv("ZYV_ROOT", old_.c_str(), 1);
        else unsetenv("ZYV_ROOT");
        zyv::ResetRoots();
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return root_; }

private:
    std::string root_, old_;
    bool hadOld_ = false;
};

// Points ZYV_ROOT at another root while it lives and back at the one before
// (or unset, as it was) when it ends: a program started meanwhile inherits
// it. With `here`, this process also resolves its own roots from it, and from
// the old one again afterwards. An empty path unsets the variable meanwhile.
class RootSwitch {
public:
    explicit RootSwitch(const std::string& path, bool here = false) : here_(here) {
        const char* old = std::getenv("ZYV_ROOT");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        if (path.empty()) unsetenv("ZYV_ROOT");
        else setenv("ZYV_ROOT", path.c_str(), 1);
        if (here_) zyv::ResetRoots();
    }
    ~RootSwitch() {
        if (hadOld_) setenv("ZYV_ROOT", old_.c_str(), 1);
        else unsetenv("ZYV_ROOT");
        if (here_) zyv::ResetRoots();
    }
    RootSwitch(const RootSwitch&) = delete;
    RootSwitch& operator=(const RootSwitch&) = delete;

private:
    std::string old_;
    bool hadOld_ = false;
    bool here_;
};

class RootFixture : public ::testing::Test {
protected:
    void SetUp() override { root_ = std::make_unique<TempRoot>(); }
    void TearDown() override { root_.reset(); }
    const std::string& root() const { return root_->path(); }

private:
    std::unique_ptr<TempRoot> root_;
};

inline void WriteFile(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

inline bool MakeDir(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace zyvtest
