// Asset names: one text per path for the whole run, whichever thread names it first.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/asset_name.h"

namespace {

TEST(AssetName, OnePathIsOneNameAndOthersDiffer) {
    const std::string built = std::string("art/") + "coin_green.svg";
    const AssetName a("art/coin_green.svg"), b(built), c("art/coin_green.svg ");
    EXPECT_EQ(a, b);
    EXPECT_EQ(&a.str(), &b.str());  // the same text, not a copy of it
    EXPECT_FALSE(a == c);
    EXPECT_EQ(a, built);
    EXPECT_EQ(AssetName(), AssetName(""));
    EXPECT_TRUE(AssetName().empty());
    EXPECT_FALSE(AssetName() == a);

    // The painter's threads name images too: every thread's name of a path is the same one.
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            for (int n = 0; n < 1000; ++n) AssetName(std::string("art/thread_") + std::to_string(n) + ".svg");
            seen[i] = &AssetName("art/thread_500.svg").str();
        });
    for (auto& t : threads) t.join();
    for (const std::string* s : seen) EXPECT_EQ(s, &AssetName("art/thread_500.svg").str());
}

}  // namespace
