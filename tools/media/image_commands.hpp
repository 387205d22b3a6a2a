#pragma once

// lumarex-media's image subcommands:
//   decode FILE OUT.png      the image as displayed, through the decode chain
//   size FILE                {"width", "height"} as displayed, or exit 2
//   edit rotate-left|rotate-right|rotate-180|flip-h|flip-v IN OUT
//   edit crop X Y W H IN OUT
//   edit resize W H IN OUT   each edit prints {"method", "newFileName"}
// Exit 2 when the input cannot be read or gives no image, 3 when it is over
// the pixel limit, 64 on a usage error.
namespace lumarex::tools {

bool isImageCommand(const char* name);
int runImageCommand(int argc, char** argv);

}  // namespace lumarex::tools
