/*
 * Checks that installing the translations makes Qt's own dialog texts come out in Russian, and
 * that installing them twice does no harm.
 */
#include "kiv/startup/QtTranslations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "../../QtTestApp.h"

namespace kiv {
namespace {

TEST(QtTranslations, QtsOwnDialogTextsAreRussian) {
    testing::App();
    ASSERT_TRUE(InstallQtTranslations());
    EXPECT_TRUE(InstallQtTranslations());  // a second call keeps the one translator
    struct Case {
        const char* context;
        const char* source;
        const char* russian;
    };
    for (const Case c : {Case{"QPlatformTheme", "Cancel", "Отмена"},
                         Case{"QMessageBox", "Show Details...", "Показать подробности..."}}) {
        SCOPED_TRACE(c.source);
        // Without a matching translation, translate returns the source text itself, so a Russian
        // result shows that the translator was asked.
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.russian));
    }
}

}  // namespace
}  // namespace kiv
