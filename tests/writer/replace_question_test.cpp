// A front end settles before the build whether an existing output may be replaced: it
// asks only when a file other than the source stands at the output, in the words the
// window has always used.

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "writer/repaired_path.h"
#include "writer/replace_question.h"

namespace pw::test {
namespace {

TEST(ReplaceQuestion, AskedOnlyAboutAnExistingOutputThatIsNotTheSource) {
    TempDir dir;
    const std::string source = dir.File("app.db");
    WriteBytes(source, Bytes{'s'});
    WriteBytes(dir.File("taken.db"), Bytes{'t'});
    const struct {
        const char* what;
        std::string output;
        MessageAnswer answer;
        bool asked;
        bool replace;
    } cases[] = {
        {"nothing there", dir.File("new.db"), MessageAnswer::Yes, false, false},
        {"an existing file, Yes", dir.File("taken.db"), MessageAnswer::Yes, true, true},
        {"an existing file, No", dir.File("taken.db"), MessageAnswer::No, true, false},
        {"the source itself", source, MessageAnswer::Yes, false, false},
        {"the default beside the source", "", MessageAnswer::Yes, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RepairRequest request;
        request.outputPath = c.output;
        std::vector<MessageBox> asked;
        SettleReplacement(request, source, [&](const MessageBox& box) {
            asked.push_back(box);
            return c.answer;
        });
        EXPECT_EQ(request.outputPath, c.output.empty() ? BuildRepairedPath(source) : c.output);
        EXPECT_EQ(request.replaceExisting, c.replace);
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (!c.asked) continue;
        EXPECT_EQ(asked[0].text, "The Database File " + c.output +
                                     " Already exist.\n Exisitng file will be Deleted. Do you "
                                     "want to Continue ?");
        EXPECT_EQ(asked[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(asked[0].caption, kAppTitle);
    }
}

}  // namespace
}  // namespace pw::test
