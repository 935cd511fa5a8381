#include "planner/PlannerHeap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace clop
{
namespace
{

// Strings and arrays grown one element at a time move through every size class and on into large chunks,
// then shrink: every value must survive its moves, and once they are gone the heap must count exactly what
// it counted before (the memory limit is enforced on that count).
TEST(PlannerHeap, KeepsEveryValueThroughItsMovesAndCountsEveryChunkBack)
{
    PlannerHeap heap;
    JSRuntime* runtime = heap.newRuntime();
    ASSERT_NE(runtime, nullptr);
    JSContext* context = JS_NewContext(runtime);
    ASSERT_NE(context, nullptr);

    const char* const script = R"JS((function () {
        var ok = true, parts = [], s = '', big = [], words = {};
        for (var i = 0; i < 40000; ++i) {
            s += String.fromCharCode(97 + i % 26);
            if (i % 997 === 0) parts.push(s);
        }
        for (var j = 0; j < 100000; ++j) big.push(j * 0.5);
        for (var n = 0; n < 3000; ++n) words['w' + n] = [n, { n: n }];
        for (j = 0; j < 100000; j += 777) ok = ok && big[j] === j * 0.5;
        for (var k = 0; k < parts.length; ++k)
            ok = ok && parts[k].length === k * 997 + 1 && parts[k].charCodeAt(k * 997) === 97 + (k * 997) % 26;
        for (n = 0; n < 3000; n += 7) ok = ok && words['w' + n][1].n === n;
        big.length = 3;
        return ok && big.length === 3 && big[2] === 1;
    })())JS";
    const auto usageAfterRun = [&]
    {
        const JSValue value = JS_Eval(context, script, std::strlen(script), "heap.js", JS_EVAL_TYPE_GLOBAL);
        EXPECT_EQ(JS_ToBool(context, value), 1);
        JS_FreeValue(context, value);
        JS_RunGC(runtime);
        JSMemoryUsage usage;
        JS_ComputeMemoryUsage(runtime, &usage);
        return usage;
    };
    const auto first = usageAfterRun();
    const auto second = usageAfterRun();
    EXPECT_EQ(second.malloc_count, first.malloc_count);
    EXPECT_EQ(second.malloc_size, first.malloc_size);
    EXPECT_LT(first.malloc_size, 4 << 20);

    JS_FreeContext(context);
    JS_FreeRuntime(runtime);
}

} // namespace
} // namespace clop
