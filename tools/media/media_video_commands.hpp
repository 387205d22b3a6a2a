#pragma once

// The subcommands of lumarex-media that need the player kit and the worker.
namespace lumarex::media_tool {

// frame VIDEO OUT.jpg SIDE: exit 0 when the JPEG was written, 1 when not.
int frameCommand(int argc, char** argv);
// details FILE: one JSON object, the summary fields and the sections.
int detailsCommand(int argc, char** argv);

}  // namespace lumarex::media_tool
