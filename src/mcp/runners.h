#ifndef QUARVEL_MCP_RUNNERS_H_
#define QUARVEL_MCP_RUNNERS_H_

#include "base/json.h"
#include "compile/compile.h"
#include "mcp/tools.h"

namespace quarvel::mcp {

// The runner of each tool (see `runner`); defined together in runners.cc.
void runCheck(base::JsonWriter& w, const toolArgs& a, const compile::Result& r);
void runDescribe(base::JsonWriter& w, const toolArgs& a, const compile::Result& r);
void runModules(base::JsonWriter& w, const toolArgs& a, const compile::Result& r);
void runProfiles(base::JsonWriter& w, const toolArgs& a, const compile::Result& r);
void runBusinessDays(base::JsonWriter& w, const toolArgs& a, const compile::Result& r);
void runBuildHtml(base::JsonWriter& w, const toolArgs& a, const compile::Result& r);

}  // namespace quarvel::mcp

#endif
