// Tests of the Webp decoder: filled in with the decoder.
