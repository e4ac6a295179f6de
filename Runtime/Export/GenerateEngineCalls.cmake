# cmake -DLIST=EngineCalls.txt -DOUT=<folder> -P GenerateEngineCalls.cmake
cmake_minimum_required(VERSION 3.25)
# Writes, from the one list of engine calls:
#   EngineCallTypes.h      the C++ type of each call's binding (namespace EngineCallType), the one
#                          declaration both sides use: the binding is declared with it and the
#                          script side calls through it, so the two types cannot differ
#   EngineCallWrappers.h   script side: one resolve-once wrapper per call (namespace EngineCall),
#                          which hands its script-typed arguments on as the binding's types
#   EngineBindings.h       engine side: the binding each call is bound to (namespace EngineBinding)
#   EngineCallTable.cpp    the table of (call name, typed binding) that the registrar walks
#   EngineCallMethods.cpp  script side: each call as a method of its script class, under its
#                          call name and signature (what lookups by name find), giving way
#                          to a method of the same signature that the class defines by hand
# A value record result whose engine type differs from the script's is written
# by the binding through a last parameter `result`.
# A "pending" line is a call whose engine has not landed: it gets its wrapper
# only, so the registry reports it missing until the line becomes a "call".
# A binding named in the list but never defined fails the link, so the list
# and the bindings cannot drift apart.

file(STRINGS "${LIST}" lines)

set(script_types "")
set(integer_types "")
set(engine_types "")
set(type_names "")
set(calls "")
set(aliases "")
set(line_number 0)

function(fail message)
  message(FATAL_ERROR "${LIST}:${line_number}: ${message}")
endfunction()

foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(GET words 0 kind)
  list(LENGTH words count)
  if(kind STREQUAL "type")
    if(NOT count EQUAL 4)
      fail("a type line has a script type and two C++ types")
    endif()
    list(GET words 1 name)
    list(GET words 2 script_cpp)
    list(GET words 3 engine_cpp)
    list(APPEND type_names "${name}")
    if(NOT name MATCHES "^System\\." AND script_cpp STREQUAL "int32_t" AND engine_cpp STREQUAL "int32_t")
      string(APPEND integer_types "    \"${name}\",\n")
    endif()
    set("script_type_${name}" "${script_cpp}")
    set("engine_type_${name}" "${engine_cpp}")
  elseif(kind STREQUAL "call" OR kind STREQUAL "pending")
    if(NOT count EQUAL 4)
      fail("a call line has static or this, a call signature and a result type")
    endif()
    list(APPEND calls "${line_number}")
    set("call_pending_${line_number}" "")
    if(kind STREQUAL "pending")
      set("call_pending_${line_number}" "1")
    endif()
    list(GET words 1 "call_receiver_${line_number}")
    list(GET words 2 "call_signature_${line_number}")
    list(GET words 3 "call_result_${line_number}")
  elseif(kind STREQUAL "alias")
    if(NOT count EQUAL 3)
      fail("an alias line has the other name and the call name")
    endif()
    list(GET words 1 other)
    list(GET words 2 target)
    list(APPEND aliases "${other}|${target}")
  else()
    fail("unknown line kind '${kind}'")
  endif()
endforeach()

# C++ type of a script type on one side ("script" or "engine").
function(cpp_type side script_type out)
  if(DEFINED "${side}_type_${script_type}")
    set(${out} "${${side}_type_${script_type}}" PARENT_SCOPE)
  elseif(script_type MATCHES "&$")
    message(FATAL_ERROR "${LIST}: by-reference type ${script_type} has no type line")
  elseif(script_type MATCHES "\\[\\]$")
    set(${out} "ScriptRuntime::Array*" PARENT_SCOPE)
  else()
    set(${out} "ScriptRuntime::Object*" PARENT_SCOPE)
  endif()
endfunction()

set(wrappers "")
set(method_bodies "")
set(method_table "")
set(call_types "")
set(bindings "")
set(table "")
set(names "")
set(pending_names "")
foreach(n IN LISTS calls)
  set(line_number ${n})
  set(signature "${call_signature_${n}}")
  if(NOT signature MATCHES "^([A-Za-z0-9_./]+)::([A-Za-z0-9_.]+)\\(([^()]*)\\)$")
    fail("malformed call signature '${signature}'")
  endif()
  set(class_name "${CMAKE_MATCH_1}")
  set(method_name "${CMAKE_MATCH_2}")
  set(parameter_text "${CMAKE_MATCH_3}")
  set(call_name "${class_name}::${method_name}")
  if(call_name IN_LIST names)
    fail("call name ${call_name} is listed twice")
  endif()
  list(APPEND names "${call_name}")

  # VororEngine.SceneManagement.Scene::get_name -> SceneManagement_Scene_get_name
  string(REGEX REPLACE "^VororEngine\\." "" id "${call_name}")
  string(REGEX REPLACE "[./]|::" "_" id "${id}")

  set(script_params "")
  set(engine_params "")
  set(arguments "")
  set(index 0)
  if(call_receiver_${n} STREQUAL "this")
    list(APPEND script_params "ScriptRuntime::Object* self")
    list(APPEND engine_params "ScriptRuntime::Object* self")
    list(APPEND arguments "self")
  elseif(NOT call_receiver_${n} STREQUAL "static")
    fail("a call is static or this")
  endif()
  if(NOT parameter_text STREQUAL "")
    string(REPLACE "," ";" parameter_types "${parameter_text}")
    foreach(t IN LISTS parameter_types)
      cpp_type(script "${t}" st)
      cpp_type(engine "${t}" et)
      list(APPEND script_params "${st} a${index}")
      list(APPEND engine_params "${et} a${index}")
      if(st STREQUAL et)
        list(APPEND arguments "a${index}")
      elseif(et MATCHES "\\*$")
        list(APPEND arguments "reinterpret_cast<${et}>(a${index})")
      else()
        list(APPEND arguments "static_cast<${et}>(a${index})")
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
  cpp_type(script "${call_result_${n}}" script_result)
  cpp_type(engine "${call_result_${n}}" engine_result)
  set(result_record "")
  if(script_result STREQUAL engine_result)
    set(call_expression "call(ARGS)")
  elseif(engine_result MATCHES "\\*$")
    set(call_expression "reinterpret_cast<${script_result}>(call(ARGS))")
  elseif(engine_result MATCHES "^(bool|float|double|char16_t|u?int[0-9]+_t)$")
    set(call_expression "static_cast<${script_result}>(call(ARGS))")
  else()
    # A value record of another C++ type on each side: written through a pointer.
    set(result_record "${engine_result}")
    list(APPEND engine_params "${engine_result}* result")
    set(engine_result "void")
  endif()
  list(JOIN script_params ", " script_params)
  list(JOIN engine_params ", " engine_params)
  list(JOIN arguments ", " arguments)
  string(REPLACE "ARGS" "${arguments}" call_expression "${call_expression}")
  string(APPEND call_types "using ${id} = ${engine_result}(${engine_params});\n")
  set(slot "    static constinit ScriptRuntime::InternalCall<EngineCallType::${id}> call(\"${signature}\");\n")

  if(script_result MATCHES "^VororEngine::[A-Za-z0-9_]+$")
    # A value record returned by value: only declared here, so the wrapper is
    # a template that the caller instantiates where the record is complete.
    if(result_record STREQUAL "")
      fail("the value record result ${call_result_${n}} needs its engine type on a type line")
    endif()
    set(record_arguments "${arguments}")
    if(NOT record_arguments STREQUAL "")
      string(APPEND record_arguments ", ")
    endif()
    string(APPEND wrappers
      "template <class Result = ${script_result}> inline Result ${id}(${script_params})\n"
      "{\n"
      "${slot}"
      "    Result result{};\n"
      "    call(${record_arguments}reinterpret_cast<${result_record}*>(&result));\n"
      "    return result;\n"
      "}\n")
  elseif(NOT result_record STREQUAL "")
    fail("a value record result is a VororEngine type on the script side")
  else()
    string(APPEND wrappers
      "inline ${script_result} ${id}(${script_params})\n"
      "{\n"
      "${slot}"
      "    return ${call_expression};\n"
      "}\n")
  endif()
  if(call_pending_${n})
    list(APPEND pending_names "${call_name}")
    continue()
  endif()

  # The call as a method of its script class: a by-reference parameter is a
  # C++ reference there, handed to the wrapper as its address.
  set(method_params "")
  set(method_arguments "")
  set(method_types "")
  set(index 0)
  if(call_receiver_${n} STREQUAL "this")
    list(APPEND method_params "ScriptRuntime::Object* self")
    list(APPEND method_arguments "self")
  endif()
  if(NOT parameter_text STREQUAL "")
    foreach(t IN LISTS parameter_types)
      cpp_type(script "${t}" st)
      if(t MATCHES "&$")
        string(REGEX REPLACE "\\*$" "&" st "${st}")
        list(APPEND method_arguments "&a${index}")
      else()
        list(APPEND method_arguments "a${index}")
      endif()
      list(APPEND method_params "${st} a${index}")
      list(APPEND method_types "\"${t}\"")
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
  list(JOIN method_params ", " method_params)
  list(JOIN method_arguments ", " method_arguments)
  list(JOIN method_types ", " method_types)
  string(APPEND method_bodies
    "${script_result} ${id}(${method_params}) { return EngineCall::${id}(${method_arguments}); }\n")
  set(receiver "false")
  if(call_receiver_${n} STREQUAL "this")
    set(receiver "true")
  endif()
  string(APPEND method_table
    "    AddMethod<&${id}, ${receiver}>(m, \"${class_name}\", \"${method_name}\", {${method_types}}, \"${call_result_${n}}\");\n")
  string(APPEND bindings "EngineCallType::${id} ${id};\n")
  string(APPEND table "    {\"${call_name}\", &EngineBinding::${id}},\n")
endforeach()

foreach(a IN LISTS aliases)
  string(REPLACE "|" ";" pair "${a}")
  list(GET pair 0 other)
  list(GET pair 1 target)
  if(NOT target IN_LIST names OR target IN_LIST pending_names)
    message(FATAL_ERROR "${LIST}: alias ${other} names the unlisted or pending call ${target}")
  endif()
  if(other IN_LIST names)
    message(FATAL_ERROR "${LIST}: alias ${other} is a call name already")
  endif()
  list(APPEND names "${other}")
  string(REGEX REPLACE "^VororEngine\\." "" id "${target}")
  string(REGEX REPLACE "[./]|::" "_" id "${id}")
  string(APPEND table "    {\"${other}\", &EngineBinding::${id}},\n")
endforeach()

# Script code names its value types only through pointers: declarations suffice.
# So do the call types for the engine's records (the binding that writes a
# record by value sees the whole record).
set(forward "")
set(engine_forward "")
set(engine_forward_names "")
set(engine_side "")
foreach(t IN LISTS type_names)
  # A record by value has no such mapping: its binding writes it through a pointer.
  if(NOT "${script_type_${t}}" STREQUAL "${engine_type_${t}}" AND
     ("${engine_type_${t}}" MATCHES "\\*$" OR "${engine_type_${t}}" MATCHES "^(bool|float|double|char16_t|u?int[0-9]+_t)$"))
    string(APPEND engine_side "template <> struct EngineSide<${script_type_${t}}>\n{\n    using Type = ${engine_type_${t}};\n};\n")
  endif()
  if("${script_type_${t}}" MATCHES "^VororEngine::([A-Za-z0-9_]+)\\*?$")
    string(APPEND forward "struct ${CMAKE_MATCH_1};\n")
  endif()
  string(REGEX REPLACE "^::|\\*+$" "" record "${engine_type_${t}}")
  if(record MATCHES "^(void|bool|float|double|char16_t|u?int[0-9]+_t)$" OR record MATCHES "^ScriptRuntime::")
    continue()
  endif()
  if(record MATCHES "^([A-Za-z0-9_]+)<.*>$")
    set(declaration "template <class> struct ${CMAKE_MATCH_1};\n")
  elseif(record MATCHES "^[A-Za-z0-9_]+$")
    set(declaration "struct ${record};\n")
  else()
    message(FATAL_ERROR "${LIST}: engine type ${engine_type_${t}} of ${t} is not a record, a template record or a scalar")
  endif()
  if(NOT declaration IN_LIST engine_forward_names)
    list(APPEND engine_forward_names "${declaration}")
    string(APPEND engine_forward "${declaration}")
  endif()
endforeach()

set(header "// Generated from Runtime/Export/EngineCalls.txt; edit that list, not this file.\n")

file(CONFIGURE OUTPUT "${OUT}/EngineCallTypes.h" CONTENT
"${header}#pragma once

#include <cstdint>

#include \"shims/ScriptRuntime/ScriptRuntime.h\"

${engine_forward}
namespace EngineCallType
{
${call_types}} // namespace EngineCallType
" @ONLY)

file(CONFIGURE OUTPUT "${OUT}/EngineCallWrappers.h" CONTENT
"${header}#pragma once

#include <cstdint>

#include \"EngineCallTypes.h\"
#include \"shims/ScriptRuntime/ScriptClassBuilder.h\"

namespace VororEngine
{
${forward}} // namespace VororEngine

namespace EngineCall
{
// The engine's C++ type of a script argument or result type (a record's
// pointer, a character) where the two differ.
template <class T> struct EngineSide
{
    using Type = T;
};
${engine_side}
${wrappers}} // namespace EngineCall
" @ONLY)

file(CONFIGURE OUTPUT "${OUT}/EngineBindings.h" CONTENT
"${header}#pragma once

#include <cstdint>

#include \"EngineCallTypes.h\"
#include \"Runtime/Math/AnimationCurve.h\"
#include \"Runtime/Math/Matrix.h\"
#include \"shims/ScriptRuntime/ScriptRuntime.h\"

// Each binding is declared with its call's type: a definition of another type
// is another function, and the table's reference to this one fails the link.
namespace EngineBinding
{
${bindings}} // namespace EngineBinding
" @ONLY)

file(CONFIGURE OUTPUT "${OUT}/EngineCallTable.cpp" CONTENT
"${header}#include \"Runtime/Export/EngineCallRegistry.h\"
#include \"EngineBindings.h\"

const EngineCallEntry kEngineCallTable[] = {
${table}};
const size_t kEngineCallCount = sizeof(kEngineCallTable) / sizeof(kEngineCallTable[0]);
" @ONLY)

file(CONFIGURE OUTPUT "${OUT}/EngineCallMethods.cpp" CONTENT
"${header}#include \"scripts/engine/EngineCallMethods.h\"

namespace EngineCallMethods
{
namespace
{
// The enumerations the calls pass as 32-bit integers.
const char* const kIntegerTypes[] = {
${integer_types}};

${method_bodies}} // namespace

void Define(ScriptRuntime::ModuleBuilder& m)
{
    DefineIntegerEnums(m, kIntegerTypes, sizeof(kIntegerTypes) / sizeof(kIntegerTypes[0]));
${method_table}}
} // namespace EngineCallMethods
" @ONLY)
