// Tests of the Jpeg decoder: filled in with the decoder.
