// The launcher's application icon: a pixel-art television drawn in code on a rounded dark tile.
#pragma once
#include <filesystem>

#include "content/sprites.h"

namespace content {

Picture iconPicture();  // the 40 x 26 television, enlarged to 120 x 78
Picture iconSet();      // the whole 120 x 115 drawing: antennas, television, feet

Picture iconTile(const Picture& drawing, int size, bool apple);
Picture iconTileWith(const Picture& drawing, int size, double margin, double fill, double corner);

// The S x S tile as PNG (empty when it cannot be made). The desktop window asks for 256 pixels,
// plain for its icon and Apple style for its About box.
Bytes iconPNG(int size, bool apple);

// icon.png, icon-ios.png, icon.ico and icon.icns into `dir`, made with its parents.
Status writeIcons(const std::filesystem::path& dir);

// Drawing steps.
void line(Picture& p, int x0, int y0, int x1, int y1, int pen, Rgba c);
void disc(Picture& p, int x, int y, Rgba c, double radius);
Picture scaleUp(const Picture& p, int k);
Picture shrink(const Picture& p, int w, int h);
void over(Picture& dst, const Picture& src, int x0, int y0);  // source-over

}  // namespace content
