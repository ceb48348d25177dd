# Writes OUTPUT, a C++ source defining FindConsoleAsset (console_assets.h) over the files NAMES of
# the folder SOURCE_DIR, their bytes as arrays. Run by the build with cmake -P whenever one of the
# files changes, so the page's source stays plain HTML, CSS and JavaScript.
set(body "")
set(table "")
set(index 0)
foreach(name ${NAMES})
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
         "\\1\n    " hex "${hex}")
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  else()
    message(FATAL_ERROR "embed_console: no content type for ${name}")
  endif()
  string(APPEND body "const unsigned char kAsset${index}[] = {\n    ${hex}};\n")
  string(APPEND table "    {\"${name}\", \"${type}\",\n     std::string_view(reinterpret_cast<const char*>(kAsset${index}), sizeof kAsset${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Written by host/zek_host/embed_console.cmake from host/zek_host/console/.
#include \"host/zek_host/console_assets.h\"

namespace Varn::Host {
namespace {

${body}
const ConsoleAsset kAssets[] = {
${table}};

}  // namespace

const ConsoleAsset* FindConsoleAsset(std::string_view name) {
  for (const ConsoleAsset& asset : kAssets) {
    if (asset.name == name) return &asset;
  }
  return nullptr;
}

}  // namespace Varn::Host
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
