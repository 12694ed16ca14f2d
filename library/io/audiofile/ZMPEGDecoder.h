#pragma once

// ZSampleBuffer::LoadMPEG decodes MPEG audio (layers I to III) through libmad; it is defined with the
// decoder. The whole encoded file is held in memory (at most kMaxMPEGInputBytes, ZDecodedChannels.h; a
// longer stream fails with "Audio file is too large to load." (0)). The frames are counted from their
// headers first, so the channels are allocated once at their final length and the samples written once;
// a count beyond the decoded-sample budget is refused before decoding with the same message.
