// Test-only keys that edit the open map as a designer's brush would: Ctrl+Shift+F9 paints tile
// 7 at cell (2, 1), Ctrl+Shift+F10 paints it there flipped.
function paint(flags) {
    var map = tiled.activeAsset;
    var edit = map.layerAt(0).edit();
    edit.setTile(2, 1, map.tilesets[0].tile(7), flags);
    edit.apply();
}
var plain = tiled.registerAction("VeldruneTestPaint", function () { paint(0); });
plain.text = "Test paint";
plain.shortcut = "Ctrl+Shift+F9";
var flipped = tiled.registerAction("VeldruneTestFlip", function () { paint(Tile.FlippedHorizontally); });
flipped.text = "Test paint flipped";
flipped.shortcut = "Ctrl+Shift+F10";
tiled.extendMenu("Edit", [{ action: "VeldruneTestPaint" }, { action: "VeldruneTestFlip" }]);
