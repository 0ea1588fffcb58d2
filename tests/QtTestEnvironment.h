// A QApplication for the whole test binary: include in exactly one source file of it.
#pragma once
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/qt/QtPlatform.h"

namespace tansu_test {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tansu-test";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance()) m_app = new QApplication(argc, argv);
        // Loads and long operations pump window events and watch for Esc as in the program.
        platform::qt::InstallQtPlatform();
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication *m_app = nullptr;
};

inline const auto *const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace tansu_test
