/*
 * Checks MD5 digests and the block collection in the hash stream base. Messages are fed through
 * Write in pieces of many sizes, closed by Finish and fetched with WriteDigest, then compared with
 * known digests or with the md5sum tool. RecordingHash replaces the digest computation by a log of
 * the blocks it receives, which makes the buffering and padding of the base visible.
 */
#include "library/io/streams/ZHashStream.h"

#include "library/core/streams/ZMemoryStream.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZCompressionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using iotest::Catch;
using iotest::TemporaryFolder;
using testsupport::WriteFile;

namespace
{
// Two lower-case digits per byte, high half first, as md5sum prints them: byte D4 gives "d4".
std::string Hex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Must be unsigned: where char is signed, a byte from 80 up would shift to a negative index
    // into the digits.
    for (unsigned char c : bytes)
    {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// The digest of message written in pieces of the given size (0: one piece).
std::string MD5Of(const std::string& message, size_t piece = 0)
{
    ZMD5Stream md5;
    // Zero needs its own branch, since a step of 0 would never advance the loop. With a nonzero
    // piece an empty message makes no Write call at all, and goes straight to Finish.
    if (piece == 0)
        md5.Write(message.data(), int64_t(message.size()));
    else
        for (size_t at = 0; at < message.size(); at += piece)
            md5.Write(message.data() + at, int64_t(std::min(piece, message.size() - at)));
    md5.Finish();
    ZMemoryStream digest;
    md5.WriteDigest(digest);
    return Hex(testsupport::BytesOf(digest));
}

// md5sum's digest of a file.
std::string ToolDigest(const std::string& path)
{
    // The quotes keep a path with spaces together as one argument of the shell.
    std::string command = "md5sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    ::pclose(pipe);
    // md5sum prints the 32 digits first and the file name after them. Without output the result is
    // empty, so it cannot equal a real digest.
    return read ? std::string(line, 32) : std::string();
}

// Block collection of the base: records what the block function receives.
class RecordingHash : public ZHashStream
{
public:
    // With a size of 0 the base never gets a SetBlockSize call, which is how the uninitialized
    // state is produced.
    explicit RecordingHash(int64_t blockSize)
    {
        if (blockSize > 0)
            SetBlockSize(blockSize);
        blockSize_ = blockSize;
    }
    void WriteDigest(ZStream&) override {}
    int32_t GetDigestSize() const override { return 0; }

    std::vector<std::string> blocks;
    std::vector<const uint8_t*> addresses;

protected:
    void ProcessBlock(const uint8_t* block) override
    {
        // The bytes are copied because the base reuses its buffer for later blocks. The address is
        // kept only for comparison.
        blocks.emplace_back(reinterpret_cast<const char*>(block), size_t(blockSize_));
        addresses.push_back(block);
    }

private:
    // ProcessBlock receives a pointer without a length, so the size is remembered here.
    int64_t blockSize_;
};
}

TEST(ZMD5Stream, Rfc1321TestSuite)
{
    const struct
    {
        const char* message;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& entry : suite)
    {
        EXPECT_EQ(MD5Of(entry.message), entry.digest) << entry.message;
        // The same message byte by byte, so every block is assembled from single writes.
        EXPECT_EQ(MD5Of(entry.message, 1), entry.digest) << entry.message;
    }
}

TEST(ZMD5Stream, PieceSizesAndPaddingBoundariesAgreeWithMd5sum)
{
    TemporaryFolder folder;
    // MD5 padding takes at least 9 bytes: one marker and an 8-byte length. So 55 bytes still fit
    // into one 64-byte block, while 56 need a second; 119 and 120 are the same boundary one block
    // later.
    for (size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u})
    {
        const std::string message = iotest::SampleBytes(size, uint32_t(size));
        const std::string path = folder.File("m" + std::to_string(size));
        WriteFile(path, message);
        const std::string expected = ToolDigest(path);
        // An empty digest means the tool gave no output, and the comparisons below would then be
        // pointless.
        ASSERT_EQ(expected.size(), 32u);
        EXPECT_EQ(MD5Of(message), expected) << size;
        for (size_t piece : {1u, 55u, 56u, 63u, 64u, 65u})
            EXPECT_EQ(MD5Of(message, piece), expected) << size << " in pieces of " << piece;
    }
}

TEST(ZMD5Stream, RandomFilesInRandomChunksAgreeWithMd5sum)
{
    TemporaryFolder folder;
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(1321);
    for (int round = 0; round < 12; ++round)
    {
        // The first round always covers the empty file; the others have at least one byte.
        const size_t size = round == 0 ? 0 : std::uniform_int_distribution<size_t>(1, 400000)(random);
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = char(random());
        const std::string path = folder.File("r" + std::to_string(round));
        WriteFile(path, bytes);

        ZMD5Stream md5;
        for (size_t at = 0; at < size;)
        {
            // A chunk may be 0, so empty writes are mixed in and must not affect the digest. The
            // loop then repeats without advancing.
            const size_t chunk = std::min(size - at, std::uniform_int_distribution<size_t>(0, 9000)(random));
            md5.Write(bytes.data() + at, int64_t(chunk));
            at += chunk;
        }
        md5.Finish();
        ZMemoryStream digest;
        md5.WriteDigest(digest);
        EXPECT_EQ(Hex(testsupport::BytesOf(digest)), ToolDigest(path)) << "size " << size;
    }
}

TEST(ZMD5Stream, DigestIsWrittenWholeAndRepeatably)
{
    ZMD5Stream md5;
    md5.WriteText("abc");
    md5.Finish();
    EXPECT_EQ(md5.GetDigestSize(), 16);
    ZMemoryStream digest;
    md5.WriteDigest(digest);
    // Writing the digest must not alter it: the second call appends the same 16 bytes, giving 32.
    md5.WriteDigest(digest);
    ASSERT_EQ(digest.GetSize(), 32);
    const std::string bytes = testsupport::BytesOf(digest);
    EXPECT_EQ(bytes.substr(0, 16), bytes.substr(16));
    // The upper-case text form that signatures use.
    digest.Seek(0, ZStream::kSeekStart);
    ZMemoryStream first;
    first.Write(digest.GetData(), 16);
    EXPECT_EQ(ZStream::ReadAllAsHex(first, true).ToUTF8String(), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(ZMD5Stream, ResetStartsAnIndependentMessage)
{
    ZMD5Stream md5;
    md5.WriteText("something else entirely");
    md5.Finish();
    // Called after Finish, so both the old message and its finished state must be gone for the
    // next digest to match.
    md5.Reset();
    md5.WriteText("message digest");
    md5.Finish();
    ZMemoryStream digest;
    md5.WriteDigest(digest);
    EXPECT_EQ(Hex(testsupport::BytesOf(digest)), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(ZMD5Stream, CannotBeReadOrPositioned)
{
    ZMD5Stream md5;
    char buffer[4];
    EXPECT_EQ(Catch([&] { md5.Read(buffer, 4); }).message, "Service \"read from stream\" is not implemented.");
    EXPECT_EQ(Catch([&] { md5.GetPosition(); }).code, kErrorNotImplemented);
    EXPECT_TRUE(Catch([&] { md5.Seek(0, ZStream::kSeekStart); }).thrown);
    EXPECT_TRUE(md5.IsValid());
}

TEST(ZHashStream, UninitializedStreamRefusesWrites)
{
    RecordingHash hash(0);
    // Even a single byte is refused while no block size has been set.
    const iotest::Thrown thrown = Catch([&] { hash.Write("x", 1); });
    EXPECT_EQ(thrown.message, "Cryptographic hash stream has not been initialized.");
    EXPECT_EQ(thrown.code, kErrorGeneral);
    hash.Finish();  // nothing buffered: no block
    EXPECT_TRUE(hash.blocks.empty());
}

TEST(ZHashStream, CollectsWholeBlocksInItsOwnBuffer)
{
    RecordingHash hash(8);
    const std::string message = "0123456789abcdefghijKLMNOPQRST";  // 30 bytes
    hash.Write(message.data(), 3);
    hash.Write(message.data() + 3, 21);  // completes one block, then two more whole blocks
    // 3 + 5 bytes complete the first block and the remaining 16 make two more, so all 24 bytes are
    // processed and nothing stays buffered.
    EXPECT_EQ(hash.blocks, (std::vector<std::string>{"01234567", "89abcdef", "ghijKLMN"}));
    // Six bytes do not fill a block of 8, so they wait until Finish.
    hash.Write(message.data() + 24, 6);
    hash.Finish();  // the partial block is padded with zeros
    ASSERT_EQ(hash.blocks.size(), 4u);
    EXPECT_EQ(hash.blocks[3], std::string("OPQRST\0\0", 8));
    for (const uint8_t* address : hash.addresses)
        EXPECT_EQ(address, hash.addresses[0]);  // never the caller's memory
    // A second Finish finds an empty buffer and must not produce another block.
    hash.Finish();
    EXPECT_EQ(hash.blocks.size(), 4u);
}
