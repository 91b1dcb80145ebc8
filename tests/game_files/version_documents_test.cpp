#include "game_files/version_documents.hpp"

#include <gtest/gtest.h>

namespace kv {
namespace {

VersionJson version_with_client(const std::string& id, const std::string& client_url) {
  VersionJson version;
  version.id = id;
  version.downloads = ClientDownloads{LibArtifact{.url = client_url}};
  version.assets = id + "-assets";
  version.assetIndex = AssetIndex{id + "-index.json"};
  return version;
}

TEST(MergeParent, TheChildsOwnClientAndAssetsWinOverTheParents) {
  VersionJson child = version_with_client("child", "https://example/child.jar");
  merge_parent(child, version_with_client("parent", "https://example/parent.jar"));
  ASSERT_TRUE(child.downloads);
  EXPECT_EQ(child.downloads->client.url, "https://example/child.jar");
  EXPECT_EQ(child.assets, "child-assets");
  EXPECT_EQ(child.assetIndex->url, "child-index.json");

  // What the child leaves out comes from the parent.
  VersionJson bare;
  bare.id = "bare";
  merge_parent(bare, version_with_client("parent", "https://example/parent.jar"));
  ASSERT_TRUE(bare.downloads);
  EXPECT_EQ(bare.downloads->client.url, "https://example/parent.jar");
  EXPECT_EQ(bare.assets, "parent-assets");
  EXPECT_EQ(bare.assetIndex->url, "parent-index.json");
}

}  // namespace
}  // namespace kv
