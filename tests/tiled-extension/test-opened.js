// Test-only: when a map opens, writes it as Tiled's own TMX to the file the environment
// variable VELDRUNE_TEST_OPENED names (so a test sees the types Tiled gave its properties), and
// selects its first enemy, so that the Properties panel shows that enemy's fields.
tiled.assetOpened.connect(function (asset) {
    if (!asset.isTileMap) return;
    var p = new Process();
    var report = p.getEnv("VELDRUNE_TEST_OPENED");
    p.close();
    var objects = asset.layerCount > 1 ? asset.layerAt(1) : null;
    if (objects && objects.isObjectLayer && objects.objectCount > 1) asset.selectedObjects = [objects.objectAt(1)];
    if (report) tiled.mapFormat("tmx").write(asset, report);
});
