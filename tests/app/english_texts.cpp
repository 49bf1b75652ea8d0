// The views' tests read their texts in English whatever the machine's language, with the plural
// forms ("1 item") from the app's English catalogue, as the program loads it.
#include "app/services/translations.h"

#include <gtest/gtest.h>

namespace {

class EnglishTexts : public ::testing::Environment {
public:
    void SetUp() override { ferrily::installTranslations(QLocale(QLocale::English)); }
};

const ::testing::Environment* const english = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

} // namespace
